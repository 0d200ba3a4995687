#pragma once

#include <juce_osc/juce_osc.h>

#include "orvn_osc/OSCLogger.h"

// True when `message` has an argument at `index` with the type tag `type`; otherwise one
// line goes to `logger` and the result is false.
bool checkOSCType (const juce::OSCMessage& message, OSCLogger& logger, int index, char type);

// True when no float32 argument of `message` is NaN or infinite: such a value would escape
// every later clamp and reach the renderer's filters and gains. Otherwise one line goes
// to `logger` and the result is false.
bool checkFiniteArguments (const juce::OSCMessage& message, OSCLogger& logger);

// The same check, without a log line.
bool hasOnlyFiniteFloats (const juce::OSCMessage& message);
