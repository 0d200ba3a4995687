#pragma once

#include <juce_osc/juce_osc.h>

#include "orvn_osc/OSCLogger.h"

// True when `message` has an argument at `index` with the type tag `type`; otherwise one
// line goes to `logger` and the result is false.
bool checkOSCType (const juce::OSCMessage& message, OSCLogger& logger, int index, char type);
