/*
 * Shapes each audible source's input channel by its distance from the origin and its low-frequency
 * send. One pass over the sources updates the coefficients of the filter belonging to each
 * source's channel and queues the filters that must run; a single call then runs the queue side by
 * side. Filter history stays with the channel from block to block.
 */
#include "PresenceEQProcessor.h"

#include <algorithm>
#include <cmath>

#include "orvn_math/Position.h"

namespace SpatialEffects
{
namespace
{
    float normalised (float frequency, float sample_rate)
    {
        // 240 Hz at 48 kHz gives 0.01; a corner above Nyquist is held at 1, which the shelves
        // treat as a special case.
        return std::clamp (2.0f * frequency / sample_rate, 0.0f, 1.0f);
    }

    float attenuation_factor (float base, double attenuation)
    {
        // Base 4, three units from the origin, with attenuation 0.5 gives 0.5. A negative
        // attenuation would boost and is held at 1.
        return std::clamp (1.0f / std::pow (base, static_cast<float> (attenuation)), 0.0f, 1.0f);
    }
} // namespace

void PresenceEQProcessor::process (juce::AudioBuffer<float>& inputs,
                                   const std::vector<zk::orvane::model::Source>& sources,
                                   const Matrix44f& global_transform,
                                   float sample_rate) noexcept
{
    const float w_240 = normalised (240.0f, sample_rate);
    const float w_600 = normalised (600.0f, sample_rate);
    const float w_6000 = normalised (6000.0f, sample_rate);
    const auto count = std::min (sources.size(), filters.size());
    std::size_t pending = 0;

    for (std::size_t slot = 0; slot < count; ++slot)
    {
        const auto& source = sources[slot];
        if (source.channel < 0 || static_cast<std::size_t> (source.channel) >= filters.size())
            continue;
        auto& e = filters[static_cast<std::size_t> (source.channel)];
        e.exists = true;

        const Vec3f p = transform_point (global_transform, zk::math::to_vec3f (source.position));
        const float base = (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f) ? 1.0f : 1.0f + glm::length (p);
        // Bad numbers skip the source and leave no trace in its filter.
        if (!std::isfinite (base) || !std::isfinite (source.volume_attenuation) ||
            !std::isfinite (source.presence_attenuation) || !std::isfinite (source.lfe) || !std::isfinite (source.gain))
        {
            e.reset_state();
            continue;
        }

        const float vf = attenuation_factor (base, source.volume_attenuation);
        // The volume factor only decides whether the source is heard; it is not applied to the
        // samples here.
        if (vf * source.gain <= 0.0)
            continue;
        const float pf = attenuation_factor (base, source.presence_attenuation);
        const double lfe = source.lfe;
        // Skips a filter that was flat and stays flat. The block that returns to flat still runs
        // once with its new coefficients.
        if (pf == 1.0f && lfe == 0.0 && e.last_presence == 1.0f && e.last_lfe == 0.0)
            continue;
        if (pf != e.last_presence || lfe != e.last_lfe)
            e.set (pf, lfe, w_240, w_600, w_6000);

        // A channel is filtered once per block even if two slots name it.
        if (source.channel < inputs.getNumChannels() && !e.queued)
        {
            // Filtering waits until the loop ends, so a channel named by two slots runs with the
            // coefficients set last.
            e.queued = true;
            pending_filters[pending] = &e;
            pending_channels[pending] = inputs.getWritePointer (source.channel);
            ++pending;
        }
    }

    Presence_filter::process_side_by_side (
        pending_filters.data(), pending_channels.data(), pending, inputs.getNumSamples());
    for (std::size_t i = 0; i < pending; ++i)
        pending_filters[i]->queued = false;
}
} // namespace SpatialEffects
