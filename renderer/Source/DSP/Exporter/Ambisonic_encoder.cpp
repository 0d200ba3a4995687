/*
 * Turns mono source channels into a four-channel Ambisonic mix. For each source, render transforms
 * its position, has gains_for work out four gains from direction, distance and level, and adds the
 * source's channel to the output with them. The gains reached at the end of a block are kept per
 * input channel and are where the next block's ramp starts.
 */
#include "Ambisonic_encoder.h"

#include <algorithm>
#include <cmath>

namespace zk
{
Ambisonic_encoder::Gains
Ambisonic_encoder::gains_for (const Vec3f& p, double source_gain, double volume_attenuation, float master_gain) noexcept
{
    const auto distance = glm::length (p);
    const auto level = static_cast<float> (source_gain * static_cast<double> (master_gain));
    // Zero gains rather than an early exit in render: the source then fades out over the block
    // like any other change.
    if (!std::isfinite (distance) || !std::isfinite (level) || !std::isfinite (volume_attenuation))
        return {};

    // The floor keeps the division for the elevation away from zero; the attenuation uses the true
    // distance.
    const float radius = std::max (distance, 0.01f);
    const float azimuth = std::atan2 (p.x, -p.z);
    const float elevation = std::asin (std::clamp (p.y / radius, -1.0f, 1.0f));
    // At the origin the base is exactly 1, whatever the exponent.
    const float base = distance == 0.0f ? 1.0f : distance + 1.0f;
    // A negative exponent would amplify with distance, so the result is held at 1. Example: p =
    // (1, 0, 0) with exponent 1 and level 1 has base 2 and attenuation 0.5; its azimuth is a
    // quarter turn to the right, giving W 0.5, Y -0.5, Z 0 and X about 0.
    const float attenuation = std::clamp (1.0f / std::pow (base, static_cast<float> (volume_attenuation)), 0.0f, 1.0f);
    const float g = attenuation * level;

    const float sin_elevation = std::sin (elevation);
    const float cos_elevation = std::sqrt (1.0f - sin_elevation * sin_elevation);
    return {g, -g * std::sin (azimuth) * cos_elevation, g * sin_elevation, g * std::cos (azimuth) * cos_elevation};
}

void Ambisonic_encoder::render (const juce::AudioBuffer<float>& in,
                                juce::AudioBuffer<float>& out,
                                const std::vector<zk::orvane::model::Source>& sources,
                                const Matrix44f& source_transform,
                                float gain) noexcept
{
    const int num_samples = std::min (in.getNumSamples(), out.getNumSamples());
    if (out.getNumChannels() < num_channels)
        return;
    const int num_inputs = std::min (in.getNumChannels(), static_cast<int> (max_sources));
    for (const auto& source : sources)
    {
        // The channel indexes both the input buffer and the table of previous gains, so it must
        // lie within both.
        if (source.channel < 0 || source.channel >= num_inputs)
            continue;
        const Vec3f position (static_cast<float> (source.position.x),
                              static_cast<float> (source.position.y),
                              static_cast<float> (source.position.z));
        const auto next =
            gains_for (transform_point (source_transform, position), source.gain, source.volume_attenuation, gain);
        auto& last = previous[static_cast<std::size_t> (source.channel)];
        for (int k = 0; k < num_channels; ++k)
        {
            const float from = last[static_cast<std::size_t> (k)];
            const float to = next[static_cast<std::size_t> (k)];
            if (from == 0.0f && to == 0.0f)
                continue;
            // A source at rest yields exactly the same gains again, so comparing floats for
            // equality is enough to choose the plain add.
            if (from == to)
                out.addFrom (k, 0, in, source.channel, 0, num_samples, from);
            else
                out.addFromWithRamp (k, 0, in.getReadPointer (source.channel), num_samples, from, to);
        }
        last = next;
    }
}
} // namespace zk
