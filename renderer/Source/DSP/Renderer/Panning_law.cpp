#include "Panning_law.h"

#include <algorithm>
#include <cmath>

namespace zk
{
float panning_law (float t) noexcept
{
    constexpr float pi = 3.1415927f;
    t = std::clamp (t, 0.0f, 1.0f);
    // A corner with no weight is silent; skips the sine for the many such corners.
    if (t == 0.0f)
        return 0.0f;
    const float s = std::sin (pi * t);
    return std::clamp (s * std::sqrt (t) + (1.0f - s) * t, 0.0f, 1.0f);
}

float distance_attenuation (float r, double volume_attenuation) noexcept
{
    // The usual exponents need no pow: x^0 is 1 for every x (NaN included), x^1 is x.
    if (volume_attenuation == 0.0)
        return 1.0f;
    const float base = r + 1.0f;
    if (volume_attenuation == 1.0)
        return std::clamp (1.0f / base, 0.0f, 1.0f);
    return std::clamp (1.0f / std::pow (base, static_cast<float> (volume_attenuation)), 0.0f, 1.0f);
}

double speaker_distance_ratio (float d, float max_distance, double attenuation_factor) noexcept
{
    if (max_distance == 0.0f)
        return 1.0;
    const double ratio = std::pow (static_cast<double> (d), attenuation_factor) /
                         std::pow (static_cast<double> (max_distance), attenuation_factor);
    return std::clamp (ratio, 0.0, 1.0);
}
} // namespace zk
