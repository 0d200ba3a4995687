#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "AnalogEQ/Source/DSP/AnalogEQPluginProcessor.h"

// One mastering EQ with its parameter tree. Every instance binds to the same state tree,
// so a change made on one reaches all.
struct MasteringEQ
{
    using Processor = AnalogEqAudioProcessor<8, 1>;

    explicit MasteringEQ (AnalogEQ::AlertNotifier* notifier = nullptr);
    // The tree listens to the parameters the processor owns: it goes first.
    ~MasteringEQ();

    MasteringEQ (const MasteringEQ&) = delete;
    MasteringEQ& operator= (const MasteringEQ&) = delete;

    // The parameters take state as theirs (undo history cleared).
    void bind (const juce::ValueTree& state);

    std::unique_ptr<juce::AudioProcessorValueTreeState> parameters;
    Processor processor;
};
