#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "orvn_osc/Timecode.h"

namespace orvn
{
// One row of the renderer's playlist, as a player state reply carries it.
struct PlaylistEntry
{
    Timecode start;
    juce::String name; // the audio file's name without its extension
    float gain = 1.0f; // linear
    bool directOut = false;
    bool hasAutomation = false;
    float duration = 0; // seconds; 0 when the renderer cannot tell
    int audioChannels = 0;
    int automationChannels = 0;

    bool operator== (const PlaylistEntry&) const = default;
};

// The playlist player's state, one record per "/orvn/player_state" reply.
struct PlayerState
{
    float position = 0; // seconds into the current item
    bool playing = false;
    bool random = false;
    bool repeat = false;
    float speed = 1.0f;
    int currentIndex = 0; // counted from 0; -1 when no item is current
    bool ltcSync = false;
    int ltcChannel = 0; // counted from 1; 0 for none
    int numInputChannels = 0;
    float frameRate = 30.0f;
    Timecode timecode;
    std::vector<PlaylistEntry> playlist;
};
} // namespace orvn
