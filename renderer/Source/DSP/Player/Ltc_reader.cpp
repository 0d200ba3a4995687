#include "Ltc_reader.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <ltc.h>

namespace
{
constexpr int chunk_samples = 1024;
constexpr double smoothing = 1.0 / 11.0;

// The decoder keeps this many frames between two reads.
constexpr int queue_frames = 32;

// Each field a digit pair within its range, the frame below the rate (30 until the rate is
// known). A frame the decoder pieced together where the signal turned back carries bits of
// two frames, such as frame 31 at 25 fps.
bool is_timecode (const LTCFrame& bits, double frame_rate) noexcept
{
    if (bits.frame_units > 9 || bits.secs_units > 9 || bits.mins_units > 9 || bits.hours_units > 9)
        return false;
    const auto frames = bits.frame_units + 10 * bits.frame_tens;
    return frames < std::ceil (frame_rate) && bits.secs_units + 10 * bits.secs_tens < 60 &&
           bits.mins_units + 10 * bits.mins_tens < 60 && bits.hours_units + 10 * bits.hours_tens < 24;
}

int decoder_apv (double sample_rate)
{
    return std::max (1, static_cast<int> (sample_rate / 30.0));
}

unsigned char to_unsigned_byte (float x) noexcept
{
    if (!std::isfinite (x))
        return 128;
    const float value = x * 127.0f + 128.0f;
    return static_cast<unsigned char> (std::clamp (static_cast<int> (value), 0, 255));
}
} // namespace

Ltc_reader::Ltc_reader()
{
    prepare (sampleRate_);
}

Ltc_reader::~Ltc_reader()
{
    if (decoder != nullptr)
        ltc_decoder_free (decoder);
}

void Ltc_reader::prepare (double sample_rate)
{
    if (sample_rate > 0.0 && std::isfinite (sample_rate))
        sampleRate_ = sample_rate;
    if (decoder != nullptr)
        ltc_decoder_free (decoder);
    decoder = ltc_decoder_create (decoder_apv (sampleRate_), queue_frames);
    hasLast = false;
}

void Ltc_reader::write (const float* samples, int count) noexcept
{
    if (decoder == nullptr)
        return;
    std::array<ltcsnd_sample_t, chunk_samples> chunk;
    for (int offset = 0; offset < count; offset += chunk_samples)
    {
        const int length = std::min (chunk_samples, count - offset);
        for (int i = 0; i < length; ++i)
            chunk[static_cast<std::size_t> (i)] = to_unsigned_byte (samples[offset + i]);
        ltc_decoder_write (decoder, chunk.data(), static_cast<std::size_t> (length), sampleCount + offset);
    }
    sampleCount += count;
}

bool Ltc_reader::read (Frame& frame) noexcept
{
    if (decoder == nullptr)
        return false;
    LTCFrameExt decoded;
    while (ltc_decoder_read (decoder, &decoded) != 0)
        if (take (decoded, frame))
            return true;
    return false;
}

bool Ltc_reader::take (const LTCFrameExt& decoded, Frame& frame) noexcept
{
    const auto& bits = decoded.ltc;
    if (!is_timecode (bits, nominalKnown ? frameRate_ : 30.0))
        return false;
    const int frames = static_cast<int> (bits.frame_units + 10 * bits.frame_tens);
    const int seconds = static_cast<int> (bits.secs_units + 10 * bits.secs_tens);
    const int minutes = static_cast<int> (bits.mins_units + 10 * bits.mins_tens);
    const int hours = static_cast<int> (bits.hours_units + 10 * bits.hours_tens);

    // Read in reverse, the frame's samples run from its end to its start. Offsets come from the
    // decoder's counter and may be anything: the arithmetic is in doubles, which cannot overflow.
    const double length =
        std::abs (static_cast<double> (decoded.off_end) - static_cast<double> (decoded.off_start)) + 1.0;
    const double period =
        hasLast ? static_cast<double> (decoded.off_start) - static_cast<double> (lastFrameStart) : 0.0;
    if (!std::isfinite (length) || length <= 1.0)
        return false;

    // Only the frame right after the last one gives a period; any other frame its length.
    const bool follows = hasLast && period > 0.5 * length && period < 1.5 * length;
    // The last frame of a second: 23, 24 or 29. Anything else is no standard rate.
    const bool standard_last_frame = lastFrameNumber == 23 || lastFrameNumber == 24 || lastFrameNumber == 29;
    if (follows && seconds != lastSecond && frames <= 2 && standard_last_frame)
    {
        frameRate_ = (bits.dfbit != 0 && lastFrameNumber == 29) ? 29.97 : lastFrameNumber + 1.0;
        nominalKnown = true;
    }

    const double measured = sampleRate_ / (follows ? period : length);
    const double ratio = std::clamp (measured / frameRate_, min_speed, max_speed);
    if (!std::isfinite (ratio))
        return false;
    // Against a guessed rate the ratio means nothing yet.
    if (nominalKnown)
        speed_ += (ratio - speed_) * smoothing;

    hasLast = true;
    lastFrameStart = decoded.off_start;
    lastFrameNumber = frames;
    lastSecond = seconds;

    frame.timecode = orvn::Timecode{static_cast<std::uint8_t> (hours),
                                    static_cast<std::uint8_t> (minutes),
                                    static_cast<std::uint8_t> (seconds),
                                    static_cast<std::uint8_t> (frames)};
    frame.speed = nominalKnown ? ratio : speed_;
    return true;
}
