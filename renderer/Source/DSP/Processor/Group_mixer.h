#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "orvn_math/Matrix44f.h"
#include "orvn_math/Vec.h"

// What every group renders one block with. Built by the audio thread for each block.
struct Group_block
{
    const std::vector<zk::orvane::model::Source>& sources;
    // Scene to world, and the sources' own frame to the room.
    const Matrix44f& global_transform;
    const Matrix44f& source_to_room;
    Vec3f listener;
    float gain = 1.0f;
    bool binaural = false;
};

// What the processor needs of the mixer of one speaker group: configured on the
// configuring thread, rendered on the audio thread, never both at once.
class Group_mixer
{
public:
    using Speaker = zk::orvane::model::Speaker;
    using Source = zk::orvane::model::Source;

    virtual ~Group_mixer() = default;

    // Replaces the group. map sends a speaker's output channel to a device output
    // (0xFFFFFFFF for none). May allocate.
    virtual void configure (const std::vector<Speaker>& speakers,
                            const std::vector<unsigned>& map,
                            double attenuation_factor,
                            float sample_rate,
                            const zk::orvane::model::HRTFSettings& hrtf_settings) = 0;

    // The number of speakers the group was given.
    virtual std::size_t given_speaker_count() const = 0;
    // The centre of the processed layout: the listener when none is chosen.
    virtual Vec3f center() const = 0;
    // The binaural renderer's listener; false while no binaural renderer exists.
    virtual bool binaural_listener (Vec3f& listener) const = 0;

    // Adds the live sources of in onto out. Audio thread.
    virtual void
    render (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, const Group_block& block) noexcept = 0;

    // The loudspeakers the group is shown with: the binaural renderer's virtual speakers
    // once it exists, else the given ones. Safe to call while the audio thread renders.
    virtual std::vector<Speaker> displayed_speakers() const = 0;
};

// Makes the mixers of a configuration.
class Group_mixer_factory
{
public:
    virtual ~Group_mixer_factory() = default;
    virtual std::unique_ptr<Group_mixer> make_mixer() = 0;
};
