#pragma once

#include <juce_core/juce_core.h>

namespace diagnostics
{
struct Crash_event_facts
{
    juce::String event_id;
    juce::String timestamp; // UTC, "YYYY-MM-DDThh:mm:ssZ"
    juce::String release;
    juce::String environment;
    juce::String transaction;
    juce::String log_text;
};

// The fatal crash event as the crash-report server reads it: the facts plus the scope of
// this machine (JUCE version, system information and the "os" and "device" contexts),
// without any device identifier, user, logon or computer name.
juce::String make_crash_event (const Crash_event_facts& facts);

// "name", and "version" when the system's name has more than one word, and "raw_description".
juce::var os_context (const juce::String& system_name);
juce::var system_info();
} // namespace diagnostics
