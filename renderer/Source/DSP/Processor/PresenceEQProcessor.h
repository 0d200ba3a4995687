#pragma once

#include <array>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "Presence_filter.h"
#include "orvn_math/Matrix44f.h"

namespace SpatialEffects
{
// The per-source shelving before panning: sources farther from the room origin lose
// lows and highs by their presence attenuation, and their low-frequency send lifts or
// cuts the lows. A source at the origin is never shaped.
class PresenceEQProcessor
{
public:
    static constexpr std::size_t num_sources = 256;

    // Filters each live source's channel of inputs in place. Audio thread: no allocation.
    void process (juce::AudioBuffer<float>& inputs,
                  const std::vector<zk::orvane::model::Source>& sources,
                  const Matrix44f& global_transform,
                  float sample_rate) noexcept;

    const Presence_filter& filter (std::size_t channel) const { return filters[channel]; }

private:
    std::array<Presence_filter, num_sources> filters{};
    // This block's filters that run, with their channels; filled and used within one call.
    std::array<Presence_filter*, num_sources> pending_filters{};
    std::array<float*, num_sources> pending_channels{};
};
} // namespace SpatialEffects
