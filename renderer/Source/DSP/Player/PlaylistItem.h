#pragma once

#include <juce_core/juce_core.h>

#include "DSP/Player/CachedProperties.h"
#include "orvn_math/Transform.h"
#include "orvn_osc/Timecode.h"

// One file of a playlist: when it starts, how loud it plays, where it goes and how its
// sources are moved. A plain value, copied freely.
struct PlaylistItem
{
    orvn::Timecode start;
    juce::File audioFile;
    double gain = 1.0;
    // The file's channels go straight to the outputs of the same index instead of becoming sources.
    bool directOut = false;
    Transform transform;
    mutable CachedProperties cachedProperties;

    // The facts about the file, gathered on the first call. Message thread only: the
    // cache is written without a lock. An automation not decoded yet is not decoded here
    // (a long one would hold the message thread): its facts stay not valid, and a later
    // call, once the playlist's facts reader or the player decoded it, completes them.
    CachedProperties getCachedProperties() const;
};

// The same file, as the file system tells paths apart: letter case counts where names are
// case-sensitive (Linux), and only there is "A.wav" another file than "a.wav".
bool same_audio_file (const juce::File& a, const juce::File& b);

// The same element of a playlist: equal starts, the same audio file and exactly the same
// gain. Routing and transform do not count.
bool same_element (const PlaylistItem& a, const PlaylistItem& b);

// Opens the file and its automation (any thread): what getCachedProperties() keeps. Without
// `decode_automation`, an automation not in the cache yet leaves the facts not valid.
CachedProperties read_item_facts (const juce::File& audioFile, bool decode_automation = true);

// The item's automation: its audio file with the extension ".ORVNAutomation".
juce::File automation_file_for (const juce::File& audioFile);
