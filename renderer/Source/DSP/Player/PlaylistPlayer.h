#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "DSP/Player/Item_facts_reader.h"
#include "DSP/Player/Ltc_reader.h"
#include "DSP/Player/Player.h"
#include "DSP/Player/Player_proxies.h"
#include "DSP/Player/Playlist.h"
#include "DSP/Player/Start_time_map.h"
#include "Network/OSC/Server/Osc_player.h"
#include "orvn_osc/Timecode.h"
#include "zk_utils/Published.h"
#include "zk_utils/Settings_save_throttle.h"
#include "zk_utils/Wake_signal.h"

// Plays a playlist: keeps it sorted by start, chooses the current item, moves to the next
// or previous one (in order or at random, wrapping or not) and can chase LTC timecode
// arriving on an input, so that the item whose start lies nearest before the timecode
// plays at the matching position and speed.
//
// The audio thread only tries the locks and never opens a file: when the chase or the end
// of an item needs another file, the thread "Player Loader" opens it and the next block
// plays it. The message thread and the loader take the locks; lock order is `playlistLock`,
// then the player's `lock`.
class PlaylistPlayer : public Osc_player, private juce::Value::Listener, private juce::Timer
{
public:
    // What the LTC decoder read last; the frame rate is the nominal one, the speed smoothed.
    struct Ltc_state
    {
        orvn::Timecode timecode;
        double frame_rate = 30.0;
        double speed = 1.0;
    };

    explicit PlaylistPlayer (Player_proxies& proxies);
    ~PlaylistPlayer() override;

    // Device start, while no block runs.
    void prepareToPlay (double sampleRate, int blockSize);
    // Audio thread, first in every block: decodes LTC from its input (then silenced), chases
    // it, adds the current item into `input` (its sources) or `output` (direct out) and
    // moves on at the end of an item.
    void processBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) noexcept;

    // What replacing the playlist takes that grows with its length: its order, the copies
    // the audio thread and the message thread read, the time map and the facts of its first
    // files. Made by prepare() on any thread, so that a long playlist read from a file is
    // made ready off the message thread.
    struct Prepared
    {
        Playlist sorted;
        Playlist listed;
        // By sorted index, in seconds: what the time map is made of again as facts come.
        std::vector<double> starts, durations;
        Start_time_map times;
        std::vector<std::pair<std::size_t, juce::File>> unread;
    };
    static Prepared prepare (const Playlist& playlist);

    // Message thread. Replaces the playlist; the facts of its first files are read here, the
    // others' on a thread of their own and shown as they come.
    void setPlaylist (const Playlist& playlist);
    // Message thread: the same with what prepare() made; takes no longer for a long playlist.
    void setPreparedPlaylist (Prepared prepared);
    // True while files of the playlist are still being read for their facts.
    bool readingFacts() const;
    // The playlist, sorted by start.
    Playlist getPlaylist() const;
    // Message thread, without a lock: the item at `index` of the sorted playlist, as the
    // last setPlaylist left it; none outside it.
    std::optional<PlaylistItem> listedItem (int index) const;
    // Message thread: makes the first element equal to `item` current (opening its file
    // when it is not the open one), or the item itself when it is not in the playlist.
    void setCurrentItem (const PlaylistItem& item);

    // --- Osc_player
    void play() override;
    void stop() override;
    void pause() override;
    void nextTrack() override;
    void previousTrack() override;
    int item_count() const override { return itemCount.load(); }
    void setCurrentItem (int index) override;
    void set_scrubbing (bool on) override { player.scrubbing = on; }
    void set_was_playing_before_scrub (bool was_playing) override { player.wasPlayingBeforeScrub = was_playing; }
    void setPosition (double seconds, bool apply_automation_now) override;
    void set_random (bool on) override { setSwitch (randomValue, on ? 1 : 0); }
    void set_repeat (bool on) override { setSwitch (repeatValue, on ? 1 : 0); }
    void set_tc_lock (bool on) override { setSwitch (tcLockValue, on ? 1 : 0); }
    void set_ltc_channel (int channel) override { setSwitch (ltcChannelValue, channel); }
    State state() const override;
    std::vector<Entry> playlist (std::size_t max_entries) const override;

    // The last timecode decoded from the LTC input (the window's "TC:").
    orvn::Timecode currentTimecode() const { return ltcState.load().timecode; }

    // The five switches, bound by the player page, the IN : OUT page and OSC control; each
    // change is stored in the user settings. The atomics are the audio thread's copies.
    juce::Value randomValue, repeatValue, playSingleTrackValue, ltcChannelValue, tcLockValue;
    std::atomic<bool> random{false}, repeat{false}, playSingleTrack{false}, tcLock{false};
    // The input LTC is decoded from, 0-based; -1: none.
    std::atomic<int> ltcChannel{-1};
    // While this answers true nothing is stored (a settings preset is about to replace the file).
    std::function<bool()> settingsFrozen;

    zk::Published<Ltc_state> ltcState;
    std::atomic<int> currentIndex{-1};
    // Counts the batches of file facts read off the message thread: a table showing the
    // playlist shows its rows again when it changed.
    std::atomic<unsigned> factsShown{0};
    std::atomic<int> itemCount{0};
    std::atomic<bool> directOut{false};

    Player player;
    // The player's flags under the names the rest of the program reads.
    std::atomic<bool>& playing = player.playing;
    std::atomic<bool>& scrubbing = player.scrubbing;
    std::atomic<bool>& wasPlayingBeforeScrub = player.wasPlayingBeforeScrub;

    // Guards the sorted items and the time map; the audio thread only tries it.
    juce::CriticalSection playlistLock;

private:
    class Loader;

    void valueChanged (juce::Value& value) override;
    void timerCallback() override;
    void setSwitch (juce::Value& value, int setting);
    // Message thread: the facts the reader delivered for the playlist of this generation.
    void showFacts (unsigned generation, const std::vector<Item_facts_reader::Facts>& batch);
    void updateStartTimes();

    // Not the audio thread: makes the item at index current (index -1: not in the playlist),
    // opening its file unless it is the open one, which then keeps its position.
    void makeCurrent (int index, const PlaylistItem& item);
    // Audio thread, both locks held: the item needs another file than the open one.
    bool needsOpening (const PlaylistItem& item) const noexcept;
    // Audio thread, both locks held.
    void decodeLtc (juce::AudioBuffer<float>& input, bool chase) noexcept;
    void chase (const Ltc_reader::Frame& frame) noexcept;
    bool makeCurrentNow (int index) noexcept;
    void endOfTrack() noexcept;
    void requestLoad (int index, bool play_after) noexcept;
    // The loader thread.
    void serveLoad();

    Playlist sortedItems;
    Start_time_map startTimes;
    Playlist listed;         // message thread: the sorted items
    bool timesStale = false; // message thread: facts came since the time map was made
    // Message thread: the starts and durations of `listed`, and when the time map may be made
    // again (a long playlist's takes a while: made again at most a tenth of the time).
    std::vector<double> listedStarts, listedDurations;
    double nextTimesMs = 0.0;
    std::atomic<unsigned> playlistGeneration{0};

    Ltc_reader ltc;
    double sampleRate = 48000.0;
    double secondsSinceFrame = 0.0;
    bool wasChasing = false;           // audio thread
    juce::Random randomGenerator;      // message thread
    juce::Random audioRandomGenerator; // audio thread

    std::atomic<int> loadIndex{-1};
    std::atomic<bool> loadPlays{false};
    std::atomic<unsigned> loadGeneration{0};
    // The loader sleeps until the audio thread asks for a file.
    zk::Wake_signal loadWake;
    std::atomic<unsigned> seeks{0};
    unsigned seeksLogged = 0;
    // Serialises the threads that open files.
    std::mutex openMutex;

    Settings_save_throttle saves;
    std::unique_ptr<Item_facts_reader> factsReader;
    // Last: it goes first, before anything it serves.
    std::unique_ptr<Loader> loader;
};
