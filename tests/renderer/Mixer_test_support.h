/*
 * Builds what the renderer tests feed to zk::VBAP_mixer: speakers and sources as Thrift model
 * types, a channel map and audio buffers. Speakers and sources share position_of, and impulse
 * starts from filled, so no buffer made here has undefined samples.
 */
#pragma once

#include <string>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "DSP/Renderer/VBAP_mixer.h"
#include "orvn_math/Vec.h"

// Sources, buffers and channel maps for driving the loudspeaker mixer directly.
namespace mixer_test
{
using zk::orvane::model::Source;
using zk::orvane::model::Speaker;

inline zk::orvane::model::Position position_of (const Vec3f& p)
{
    // For a field that is not required, a Thrift setter also marks it in __isset; plain assignment
    // would leave it counted as absent.
    zk::orvane::model::Position position;
    position.__set_x (p.x);
    position.__set_y (p.y);
    position.__set_z (p.z);
    return position;
}

inline Speaker speaker (const std::string& name, const Vec3f& p, int output_channel, double gain = 1.0)
{
    Speaker s;
    s.__set_name (name);
    s.__set_position (position_of (p));
    s.__set_gain (gain);
    s.__set_output_channel (output_channel);
    return s;
}

// A channel of -1 gives a source without an input channel.
inline Source source_on (int channel, const Vec3f& p, double gain = 1.0)
{
    Source s;
    s.__set_channel (channel);
    s.__set_position (position_of (p));
    s.__set_gain (gain);
    return s;
}

// Identity: speaker channel n is device output n.
inline std::vector<unsigned> straight_map (int channels)
{
    std::vector<unsigned> map;
    for (int i = 0; i < channels; ++i)
        map.push_back (static_cast<unsigned> (i));
    return map;
}

inline juce::AudioBuffer<float> filled (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

// The index at must lie in 0 to samples - 1, as setSample checks its range only by a debug
// assertion.
inline juce::AudioBuffer<float> impulse (int channels, int samples, int at)
{
    auto buffer = filled (channels, samples, 0.0f);
    for (int c = 0; c < channels; ++c)
        buffer.setSample (c, at, 1.0f);
    return buffer;
}
} // namespace mixer_test
