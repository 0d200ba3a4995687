#pragma once

#include <string>

#include <juce_core/juce_core.h>

// The log every OSC handler and proxy source writes to: one line of text per event.
class OSCLogger
{
public:
    virtual void log (const std::string& message) = 0;
    virtual ~OSCLogger() = default;

    void log (const char* text) { log (std::string (text != nullptr ? text : "")); }
    void log (const juce::String& text) { log (text.toStdString()); }
};
