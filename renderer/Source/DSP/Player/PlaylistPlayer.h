#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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
};
