#pragma once

#include <atomic>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include "Network/OSC/Server/Osc_player.h"
#include "orvn_osc/Timecode.h"
#include "zk_utils/Published.h"

class ORVNOSCServer;

// Plays playlists as sources. Inert in this build: it adds nothing to either buffer,
// holds no items and only remembers the switches and flags it is given.
class PlaylistPlayer : public Osc_player, private juce::Value::Listener
{
public:
    // What the LTC decoder read last; the frame rate and speed are smoothed.
    struct Ltc_state
    {
        orvn::Timecode timecode;
        double frame_rate = 30.0;
        double speed = 1.0;
    };

    explicit PlaylistPlayer (ORVNOSCServer& server) : server (server) { ltcChannelValue.addListener (this); }
    ~PlaylistPlayer() override { ltcChannelValue.removeListener (this); }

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
    // Through the shared value, so the IN : OUT page and the stored setting follow at once.
    void set_ltc_channel (int channel) override
    {
        ltcChannel = channel;
        ltcChannelValue = channel;
        ltcChannelValue.getValueSource().sendChangeMessage (true);
    }
    State state() const override
    {
        State s;
        s.playing = playing.load();
        s.random = random.load();
        s.repeat = repeat.load();
        s.tc_lock = tcLock.load();
        s.ltc_channel = ltcChannel.load();
        const auto ltc = ltcState.load();
        s.timecode = ltc.timecode;
        s.ltc_frame_rate = static_cast<float> (ltc.frame_rate);
        s.ltc_speed = static_cast<float> (ltc.speed);
        return s;
    }
    std::vector<Entry> playlist() const override { return {}; }

    ORVNOSCServer& server;

    // The last state read from the LTC input: written by the audio thread, read whole by the
    // window's status line and the IN : OUT page.
    zk::Published<Ltc_state> ltcState;

    // The input LTC is decoded from (-1: none), shared with the IN : OUT page; the audio
    // thread reads its copy in ltcChannel.
    juce::Value ltcChannelValue{juce::var (-1)};

    // Read by the audio thread.
    std::atomic<bool> playing{false}, scrubbing{false}, wasPlayingBeforeScrub{false};
    std::atomic<bool> random{false}, repeat{false}, tcLock{false};
    std::atomic<int> ltcChannel{-1};

private:
    void valueChanged (juce::Value& value) override { ltcChannel = static_cast<int> (value.getValue()); }
};
