// Program shell. Start-up: the stored setup and device choice, read back.
#pragma once

#include <memory>
#include <optional>

#include <juce_core/juce_core.h>

#include <gen-cpp/orvane_types.h>

// What the start-up reads back from the settings. Text that does not read is refused
// with the reason, never half-applied: the caller falls back to its default.
struct Stored_setup
{
    std::optional<zk::orvane::model::Speaker_setup> setup;
    // Empty when the text was empty (a first start); else why it was refused.
    juce::String problem;
};

// "processor_state": the speaker setup in memory-block base-64 text.
Stored_setup read_stored_speaker_setup (const juce::String& text);

// "saved_device_state": the device manager's XML; none when empty or not a device setup.
std::unique_ptr<juce::XmlElement> read_stored_device_state (const juce::String& text);
