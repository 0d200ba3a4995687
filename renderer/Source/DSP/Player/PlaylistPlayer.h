#pragma once

#include <atomic>

#include <juce_audio_basics/juce_audio_basics.h>

#include "Network/OSC/Timecode.h"

class ORVNOSCServer;

// Plays playlists as sources. Inert in this build: it adds nothing to either buffer.
class PlaylistPlayer
{
public:
    explicit PlaylistPlayer (ORVNOSCServer& server) : server (server) {}

    void prepareToPlay (double, int) {}
    // Audio thread, before the processor takes its locks.
    void processBlock (juce::AudioBuffer<float>&, juce::AudioBuffer<float>&) noexcept {}

    ORVNOSCServer& server;

    // The last timecode read from the LTC input: written by the audio thread, shown by the
    // window's status line.
    std::atomic<orvn::Timecode> currentTimecode{};
};
