#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <juce_osc/juce_osc.h>

namespace orvn
{
// Decodes one datagram as an OSC 1.0 message or bundle, with the argument types
// i, f, s, b and r. Nothing outside `data`..`data + size` is read; anything that does not
// decode whole, or bundles nested deeper than `max_bundle_depth`, gives nothing.
std::optional<juce::OSCBundle::Element> decodeOSCPacket (const char* data, int size);

constexpr int max_bundle_depth = 16;

// A decoded datagram: one message or one bundle, held so that it moves without copying
// (juce::OSCBundle::Element copies its message whenever it is passed on).
struct Osc_packet
{
    std::unique_ptr<juce::OSCMessage> message;
    std::unique_ptr<juce::OSCBundle> bundle;
};

// Decodes as decodeOSCPacket does, for one thread. It keeps the address pattern of the
// last message: a stream of messages to one address builds its pattern once, then copies it.
class Osc_packet_decoder
{
public:
    std::optional<Osc_packet> decode (const char* data, int size);

    // The pattern of `address`, made once while the address repeats.
    const juce::OSCAddressPattern& pattern_of (std::string_view address);

private:
    std::string last_address;
    std::optional<juce::OSCAddressPattern> last_pattern;
};
} // namespace orvn
