#pragma once

#include <juce_core/juce_core.h>

// The log every OSC handler writes to.
class OSCLogger
{
public:
    virtual ~OSCLogger() = default;
    virtual void log (const juce::String& message) = 0;
};
