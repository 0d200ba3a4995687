#pragma once

#include <algorithm>
#include <cmath>

namespace zk
{
// The two laws below are inline: they run for every source and corner in every block.

// The gain of one speaker for its panning weight t (clamped to 0..1): the
// constant-power law in the middle blended into the linear law at the ends, so
// law(0) = 0, law(0.5) = 0.70710677 and law(1) = 1.
inline float panning_law (float t) noexcept
{
    constexpr float pi = 3.1415927f;
    t = std::clamp (t, 0.0f, 1.0f);
    // A corner with no weight is silent; skips the sine for the many such corners.
    if (t == 0.0f)
        return 0.0f;
    const float s = std::sin (pi * t);
    return std::clamp (s * std::sqrt (t) + (1.0f - s) * t, 0.0f, 1.0f);
}

// The level of a source at distance r from the origin of source space:
// 1 / (r + 1)^volume_attenuation, clamped to 0..1 (negative exponents give 1).
inline float distance_attenuation (float r, double volume_attenuation) noexcept
{
    // The usual exponents need no pow: x^0 is 1 for every x (NaN included), x^1 is x.
    if (volume_attenuation == 0.0)
        return 1.0f;
    const float base = r + 1.0f;
    if (volume_attenuation == 1.0)
        return std::clamp (1.0f / base, 0.0f, 1.0f);
    return std::clamp (1.0f / std::pow (base, static_cast<float> (volume_attenuation)), 0.0f, 1.0f);
}

// The distance compensation of a speaker at distance d from the listener
// reference when the farthest given speaker is at max_distance:
// (d / max_distance)^attenuation_factor, clamped to 0..1. A factor of 0 gives 1,
// and so does a farthest distance of 0 (every speaker at the reference), where the
// ratio would be 0 / 0.
double speaker_distance_ratio (float d, float max_distance, double attenuation_factor) noexcept;
} // namespace zk
