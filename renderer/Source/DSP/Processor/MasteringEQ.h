#pragma once

#include <memory>
#include <vector>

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

// Makes state the tree every EQ shares: repaired first (every parameter gets a valid value;
// a tree without one would leave each EQ at whatever value it had), then given to the main EQ
// and to each output EQ.
void share_mastering_state (juce::ValueTree& shared,
                            juce::ValueTree state,
                            MasteringEQ& main,
                            const std::vector<std::unique_ptr<MasteringEQ>>& outputs);
