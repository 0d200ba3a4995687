#pragma once

#include <vector>

#include <juce_osc/juce_osc.h>

namespace orvn
{
// Writes `message` as OSC 1.0 bytes into `out` (replacing what it held), so that the
// caller knows the size before anything is sent. Arguments of the types i, f, s and b;
// false for any other.
bool encodeOSCMessage (const juce::OSCMessage& message, std::vector<char>& out);
} // namespace orvn
