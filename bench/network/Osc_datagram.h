#pragma once

#include <string>
#include <vector>

#include <juce_osc/juce_osc.h>

#include "orvn_osc/OSCMessageEncoder.h"

namespace bench
{
// The bytes of one OSC datagram, as a sender puts them on the wire.
inline std::string osc_datagram (const juce::OSCMessage& message)
{
    std::vector<char> bytes;
    orvn::encodeOSCMessage (message, bytes);
    return {bytes.data(), bytes.size()};
}
} // namespace bench
