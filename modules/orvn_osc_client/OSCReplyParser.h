#pragma once

#include <optional>

#include <juce_osc/juce_osc.h>

#include "orvn_osc_client/PlayerState.h"
#include "orvn_osc_client/Scene.h"

namespace orvn
{
struct PresetList
{
    juce::StringArray names;
    juce::String current;
};

// The renderer's replies read into records. A reply of any other shape gives nothing:
// no partial record, and no allocation sized by a count before its arguments are there.
namespace OSCReplyParser
{
    std::optional<PlayerState> parsePlayerState (const juce::OSCMessage& message);
    std::optional<Scene> parseScene (const juce::OSCMessage& message);
    std::optional<PresetList> parsePresetList (const juce::OSCMessage& message);
    std::optional<float> parseMasterGain (const juce::OSCMessage& message);
    std::optional<bool> parseMasterMuted (const juce::OSCMessage& message);
    // The round trip in milliseconds from the echoed counter to `now`, both on the
    // 32-bit millisecond counter, which wraps.
    std::optional<int> parsePong (const juce::OSCMessage& message, juce::uint32 now);
} // namespace OSCReplyParser
} // namespace orvn
