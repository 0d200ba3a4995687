#pragma once

#include "OSCLogger.h"

// Keeps the recent OSC log lines for the log window. Keeps nothing yet: the OSC
// control is not part of this build.
class CachingOSCLogger : public OSCLogger
{
public:
    void log (const juce::String&) override {}
};
