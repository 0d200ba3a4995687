#pragma once

#include <string>
#include <vector>

#include <juce_osc/juce_osc.h>

namespace orvn
{
// Writes `message` as OSC 1.0 bytes into `out` (replacing what it held), so that the
// caller knows the size before anything is sent. Arguments of the types i, f, s and b;
// false for any other.
bool encodeOSCMessage (const juce::OSCMessage& message, std::vector<char>& out);

// Writes an OSC message of i, f and s arguments straight into bytes: for replies of
// thousands of arguments, which a juce::OSCMessage would build with many reallocations.
class OSCMessageWriter
{
public:
    explicit OSCMessageWriter (const juce::String& address);

    OSCMessageWriter& int32 (juce::int32 value);
    OSCMessageWriter& float32 (float value);
    OSCMessageWriter& string (const juce::String& value);

    // The whole message into `out` (replacing what it held).
    void finish (std::vector<char>& out) const;
    // How many bytes finish() would write.
    std::size_t size() const;

    const juce::String address;

private:
    std::string tags{","};
    std::vector<char> arguments;
};
} // namespace orvn
