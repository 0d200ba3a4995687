#include "MasteringEQ.h"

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
