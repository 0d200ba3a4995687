#pragma once

#include <cstddef>
#include <vector>

#include <juce_core/juce_core.h>

#include "orvn_osc/Timecode.h"

// What OSC control needs of the playlist player: its transport commands, its switches
// and a snapshot of its state. Message thread. The snapshot carries what the player
// already knows about each item, so answering a request opens no file.
class Osc_player
{
public:
    struct Entry
    {
        juce::String name; // the audio file's name without its extension
        float gain = 1.0f; // linear
        bool direct_out = false;
        bool has_automation = false;
        float duration = 0.0f; // seconds; 0 when the file cannot be read
        int channels = 0;
        int automation_sources = 0;
        orvn::Timecode start;
    };

    struct State
    {
        float position = 0.0f; // seconds into the current item
        bool transport_running = false;
        bool playing = false; // the play flag
        bool random = false;
        bool repeat = false;
        float ltc_speed = 1.0f;
        int current_index = -1;
        bool tc_lock = false;
        int ltc_channel = -1; // 0-based, -1 for none
        float ltc_frame_rate = 30.0f;
        orvn::Timecode timecode;
    };

    virtual ~Osc_player() = default;

    virtual void play() = 0;
    virtual void stop() = 0;
    // Clears the play flag only: the position stays.
    virtual void pause() = 0;
    virtual void nextTrack() = 0;
    virtual void previousTrack() = 0;
    virtual int item_count() const = 0;
    // index is below item_count().
    virtual void setCurrentItem (int index) = 0;
    virtual void set_scrubbing (bool scrubbing) = 0;
    virtual void set_was_playing_before_scrub (bool was_playing) = 0;
    virtual void setPosition (double seconds, bool apply_automation_now) = 0;
    // Each stored in the user settings, as the player page does.
    virtual void set_random (bool on) = 0;
    virtual void set_repeat (bool on) = 0;
    virtual void set_tc_lock (bool on) = 0;
    virtual void set_ltc_channel (int channel) = 0;

    virtual State state() const = 0;
    // The first `max_entries` items in playlist order, the order setCurrentItem counts in:
    // a reply holds no more than one datagram takes, however long the playlist.
    virtual std::vector<Entry> playlist (std::size_t max_entries) const = 0;
};
