#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "DSP/Processor/MasteringEQ.h"
#include "zk_utils/Alert_notifier.h"

// What the EQ tab needs of the engine: the EQ it edits, and a way to give every EQ (that one
// and one per output) a new shared state.
class Mastering_eq_host
{
public:
    virtual ~Mastering_eq_host() = default;

    // The EQ the tab's editor works on; it never runs on audio.
    virtual MasteringEQ& mastering_main_eq() = 0;
    // Every EQ parameter back to its default.
    virtual void resetMasteringEQ() = 0;
    // Makes state (repaired for the EQ's parameters) the tree every EQ shares.
    virtual void setMasteringState (const juce::ValueTree& state) = 0;
    // Where the tab tells the user what went wrong.
    virtual zk::Alert_notifier& mastering_alerts() = 0;
};
