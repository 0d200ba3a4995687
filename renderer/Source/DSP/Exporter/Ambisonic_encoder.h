#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "orvn_math/Matrix44f.h"

namespace zk
{
// First-order Ambisonics of the live sources: ACN channel order (W, Y, Z, X) with SN3D
// normalisation, directions taken in source space after the global transform (the speaker
// setup plays no part). A gain change is ramped over one block so it never clicks.
// render allocates nothing: the previous gains live in a table with one row per channel.
class Ambisonic_encoder
{
public:
    static constexpr int num_channels = 4;
    static constexpr std::size_t max_sources = 256;

    // W, Y, Z, X.
    using Gains = std::array<float, num_channels>;

    // The gains of a source at p (source space, after the global transform): y is up and
    // -z the front, so Y is positive to the left, X in front and Z above. A source with a
    // non-finite position or gain is silent.
    static Gains gains_for (const Vec3f& p, double source_gain, double volume_attenuation, float master_gain) noexcept;

    // Adds the encoding of every source on a channel of `in` into the first four channels of
    // `out` (which needs them and in's length). Sources with a direct output are encoded too.
    void render (const juce::AudioBuffer<float>& in,
                 juce::AudioBuffer<float>& out,
                 const std::vector<zk::orvane::model::Source>& sources,
                 const Matrix44f& source_transform,
                 float gain) noexcept;

    // Every source starts again from silence.
    void reset() noexcept { previous = {}; }

private:
    std::array<Gains, max_sources> previous{};
};
} // namespace zk
