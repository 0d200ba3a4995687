/*
 * Fills the place of a mixer without making sound: configure stores the speakers, the count and
 * display queries answer from that list, and render leaves the output buffer as it found it.
 */
#pragma once

#include "Group_mixer.h"

// A group mixer that keeps its speakers and renders nothing: the stand-in until a
// panning mixer is plugged in.
class Silent_group_mixer : public Group_mixer
{
public:
    void configure (const std::vector<Speaker>& speakers,
                    const std::vector<unsigned>&,
                    double,
                    float,
                    const zk::orvane::model::HRTFSettings&) override
    {
        // Replaces the whole earlier list, so nothing from a previous setup remains.
        given = speakers;
    }

    std::size_t given_speaker_count() const override { return given.size(); }
    Vec3f center() const override { return {}; }
    // The argument stays untouched, so callers must check the result before using it.
    bool binaural_listener (Vec3f&) const override { return false; }

    void render (const juce::AudioBuffer<float>&,
                 juce::AudioBuffer<float>&,
                 const std::vector<Source>&,
                 const Matrix44f&,
                 const Matrix44f&,
                 const Vec3f&,
                 float,
                 bool) noexcept override
    {
    }

    // Returns a copy, which a later configure does not change.
    std::vector<Speaker> displayed_speakers() const override { return given; }

private:
    std::vector<Speaker> given;
};

class Silent_group_mixer_factory : public Group_mixer_factory
{
public:
    std::unique_ptr<Group_mixer> make_mixer() override { return std::make_unique<Silent_group_mixer>(); }
};
