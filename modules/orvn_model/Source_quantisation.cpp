/*
 * Maps numeric source fields between doubles and signed 16-bit codes. An encoder clamps to its
 * field's range, stretches that over 0 to 65535, subtracts 32768 and truncates; its decoder adds
 * 32768 and scales back. The two must share one range, or values come back rescaled. Colour takes
 * another way: three 8-bit components packed into one integer.
 */
#include "orvn_model/Source_quantisation.h"

#include <algorithm>
#include <cmath>

namespace zk::orvane::model::quantisation
{
namespace
{
    double clamp_or_zero (double value, double low, double high)
    {
        // std::clamp would hand NaN on, and converting NaN to an integer is undefined.
        if (std::isnan (value))
            return 0.0;
        return std::clamp (value, low, high);
    }

    // The clamped value keeps the result within -32768 .. 32767, so truncation is defined.
    int16_t truncate (double code)
    {
        return static_cast<int16_t> (static_cast<int32_t> (code));
    }
} // namespace

int16_t encode_position (double value)
{
    // NaN positions never reach here (they travel as full positions); the zero point keeps it defined.
    const auto v = std::isnan (value) ? 0.0 : std::clamp (value, -1.0, 1.0);
    // Truncation goes towards zero: 0.0 gives -0.5, hence code 0, which decodes to about 0.000015
    // rather than 0.
    return truncate (((v + 1.0) * 65535.0) * 0.5 - 32768.0);
}

int16_t encode_gain (double value)
{
    return truncate (clamp_or_zero (value, 0.0, 1.0) * 65535.0 - 32768.0);
}
int16_t encode_lfe (double value)
{
    return truncate (clamp_or_zero (value, 0.0, 4.0) * 65535.0 * 0.25 - 32768.0);
}

int16_t encode_volume_attenuation (double value)
{
    return truncate (clamp_or_zero (value, 0.0, 5.0) * 65535.0 / 5.0 - 32768.0);
}

int16_t encode_presence_attenuation (double value)
{
    return truncate (clamp_or_zero (value, 0.0, 2.0) * 65535.0 * 0.5 - 32768.0);
}

double decode_position (int16_t code)
{
    return (code + 32768.0) * 2.0 / 65535.0 - 1.0;
}
double decode_gain (int16_t code)
{
    return (code + 32768.0) / 65535.0;
}
double decode_lfe (int16_t code)
{
    return (code + 32768.0) * 4.0 / 65535.0;
}
double decode_volume_attenuation (int16_t code)
{
    return (code + 32768.0) * 5.0 / 65535.0;
}
double decode_presence_attenuation (int16_t code)
{
    return (code + 32768.0) * 2.0 / 65535.0;
}

int32_t pack_colour (double red, double green, double blue)
{
    // 0.5 gives 127.5, cut to 127, and unpacks to about 0.498.
    const auto byte = [] (double component)
    { return static_cast<int32_t> (clamp_or_zero (component, 0.0, 1.0) * 255.0); };
    return (byte (red) << 16) | (byte (green) << 8) | byte (blue);
}

double unpack_colour_component (int32_t packed, int shift)
{
    // A shift of 16, 8 or 0 picks red, green or blue.
    return ((packed >> shift) & 0xff) / 255.0;
}
} // namespace zk::orvane::model::quantisation
