#pragma once

#include <atomic>

#include <juce_audio_basics/juce_audio_basics.h>

#include "Network/OSC/Server/Osc_player.h"
#include "orvn_osc/Timecode.h"

class ORVNOSCServer;

// Plays playlists as sources. Inert in this build: it adds nothing to either buffer,
// holds no items and only remembers the switches and flags it is given.
class PlaylistPlayer : public Osc_player
{
public:
    explicit PlaylistPlayer (ORVNOSCServer& server) : server (server) {}

    void prepareToPlay (double, int) {}
    // Audio thread, before the processor takes its locks.
    void processBlock (juce::AudioBuffer<float>&, juce::AudioBuffer<float>&) noexcept {}

    // --- Osc_player
    void play() override { playing = true; }
    void stop() override { playing = false; }
    void pause() override { playing = false; }
    void nextTrack() override {}
    void previousTrack() override {}
    int item_count() const override { return 0; }
    void setCurrentItem (int) override {}
    void set_scrubbing (bool on) override { scrubbing = on; }
    void set_was_playing_before_scrub (bool was_playing) override { wasPlayingBeforeScrub = was_playing; }
    void setPosition (double, bool) override {}
    void set_random (bool on) override { random = on; }
    void set_repeat (bool on) override { repeat = on; }
    void set_tc_lock (bool on) override { tcLock = on; }
    void set_ltc_channel (int channel) override { ltcChannel = channel; }
    State state() const override
    {
        State s;
        s.playing = playing.load();
        s.random = random.load();
        s.repeat = repeat.load();
        s.tc_lock = tcLock.load();
        s.ltc_channel = ltcChannel.load();
        s.timecode = currentTimecode.load();
        return s;
    }
    std::vector<Entry> playlist() const override { return {}; }

    ORVNOSCServer& server;

    // The last timecode read from the LTC input: written by the audio thread, shown by the
    // window's status line.
    std::atomic<orvn::Timecode> currentTimecode{};

    // Read by the audio thread.
    std::atomic<bool> playing{false}, scrubbing{false}, wasPlayingBeforeScrub{false};
    std::atomic<bool> random{false}, repeat{false}, tcLock{false};
    std::atomic<int> ltcChannel{-1};
};
