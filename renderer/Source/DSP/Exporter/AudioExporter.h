#pragma once

#include <atomic>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "orvn_math/Matrix44f.h"

class OrvaneAudioProcessor;

// Records inputs or rendered outputs. Inert in this build: it never records.
class AudioExporter
{
public:
    enum RecordFrom
    {
        object_based = 0,
        channel_based = 1,
        binaural = 2,
        ambisonics = 3
    };

    explicit AudioExporter (OrvaneAudioProcessor& processor) : processor (processor) {}

    void prepareToPlay (double, int) {}

    // Read by the audio thread every block.
    RecordFrom record_from() const noexcept { return source.load (std::memory_order_relaxed); }

    // Audio thread: changes neither buffer.
    void render (const juce::AudioBuffer<float>&,
                 const juce::AudioBuffer<float>&,
                 const std::vector<zk::orvane::model::Source>&,
                 const Matrix44f&,
                 const Matrix44f&,
                 float) noexcept
    {
    }

    OrvaneAudioProcessor& processor;

private:
    std::atomic<RecordFrom> source{object_based};
};
