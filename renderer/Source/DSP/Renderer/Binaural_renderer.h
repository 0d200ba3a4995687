#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "orvn_math/Matrix44f.h"

namespace zk
{
// Renders every live source of a block onto two headphone channels. A loudspeaker
// mixer whose group is a pair of speakers hands whole blocks to one when the
// caller asks for binaural output, and builds a new one whenever the HRTF
// settings, the sample rate or the block length change.
class Binaural_renderer
{
public:
    virtual ~Binaural_renderer() = default;

    // Whether this renderer was built for exactly these settings, rate and block length.
    virtual bool
    is_built_for (const orvane::model::HRTFSettings& settings, double sample_rate, int block_size) const = 0;

    // Adds the block's binaural rendering into `out`.
    virtual void render (const juce::AudioBuffer<float>& in,
                         juce::AudioBuffer<float>& out,
                         const std::vector<orvane::model::Source>& sources,
                         const Matrix44f& global_transform,
                         float gain,
                         const Matrix44f& source_to_room) = 0;
};

// Builds a binaural renderer for the settings, sample rate and block length, or
// returns null when it cannot.
using Binaural_renderer_factory = std::function<std::unique_ptr<Binaural_renderer> (
    const orvane::model::HRTFSettings& settings, double sample_rate, int block_size)>;
} // namespace zk
