/*
 * Joins each EQ's parameter tree to its processor and binds several EQs to one state, which is
 * repaired before any of them takes it.
 */
#include "MasteringEQ.h"

// `parameters` is declared before `processor`, so it already exists when this initialiser fills
// it.
MasteringEQ::MasteringEQ (AnalogEQ::AlertNotifier* notifier)
    : processor (*(parameters = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr)), notifier)
{
}

MasteringEQ::~MasteringEQ()
{
    parameters.reset();
}

void MasteringEQ::bind (const juce::ValueTree& state)
{
    parameters->replaceState (state);
}

void share_mastering_state (juce::ValueTree& shared,
                            juce::ValueTree state,
                            MasteringEQ& main,
                            const std::vector<std::unique_ptr<MasteringEQ>>& outputs)
{
    main.processor.sanitiseState (state);
    shared = state;
    main.bind (shared);
    for (const auto& eq : outputs)
        eq->bind (shared);
}
