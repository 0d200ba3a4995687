#pragma once

#include <optional>

#include <juce_osc/juce_osc.h>

namespace orvn
{
// Decodes one datagram as an OSC 1.0 message or bundle, with the argument types
// i, f, s, b and r. Nothing outside `data`..`data + size` is read; anything that does not
// decode whole, or bundles nested deeper than `max_bundle_depth`, gives nothing.
std::optional<juce::OSCBundle::Element> decodeOSCPacket (const char* data, int size);

constexpr int max_bundle_depth = 16;
} // namespace orvn
