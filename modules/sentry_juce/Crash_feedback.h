#pragma once

#include "Crash_record.h"

#include <string>

#include <juce_core/juce_core.h>

namespace diagnostics
{
// What a program needs to send feedback on a crash of an earlier run.
struct Crash_feedback_context
{
    std::string dsn;
    juce::String organisation;
    juce::String project;
    juce::String program_name;
    juce::String user_name;
    juce::String user_email;
    juce::File crash_folder;
};

// How a program asks the user about an earlier run's crash; called on the message thread
// once the records have been dealt with at start.
class Crash_feedback
{
public:
    virtual ~Crash_feedback() = default;
    // "ask": the newest record, kept unsent; the program sends it or removes it as the user
    // chooses.
    virtual void ask (const Crash_feedback_context& context, const Crash_record& unsent) = 0;
    // "always": the event id of the newest record the server took.
    virtual void offer (const Crash_feedback_context& context, const juce::String& event_id) = 0;
};
} // namespace diagnostics
