#pragma once

namespace zk
{
// The gain of one speaker for its panning weight t (clamped to 0..1): the
// constant-power law in the middle blended into the linear law at the ends, so
// law(0) = 0, law(0.5) = 0.70710677 and law(1) = 1.
float panning_law (float t) noexcept;

// The level of a source at distance r from the origin of source space:
// 1 / (r + 1)^volume_attenuation, clamped to 0..1 (negative exponents give 1).
float distance_attenuation (float r, double volume_attenuation) noexcept;

// The distance compensation of a speaker at distance d from the listener
// reference when the farthest given speaker is at max_distance:
// (d / max_distance)^attenuation_factor, clamped to 0..1. A factor of 0 gives 1,
// and so does a farthest distance of 0 (every speaker at the reference), where the
// ratio would be 0 / 0.
double speaker_distance_ratio (float d, float max_distance, double attenuation_factor) noexcept;
} // namespace zk
