#pragma once

#include <atomic>
#include <bitset>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "DSP/Player/Automation_loader.h"
#include "DSP/Player/Player_chain.h"
#include "DSP/Player/Player_proxies.h"
#include "DSP/Player/PlaylistItem.h"
#include "orvn_math/Transform.h"
#include "zk_utils/Published.h"

// Plays the audio file of one playlist item. Its channels become sources, published to the
// OSC proxies after those that existed when playback began, on input channels above theirs
// and moved by the file's scene automation and the item's transform; or, for a direct-out
// item, they go straight to the outputs.
//
// Files are opened off the audio thread and read ahead on the thread "Player Reader".
// Every other thread takes `lock`; the audio thread only tries it, and a block that finds
// it taken adds nothing.
class Player
{
public:
    using Source = zk::orvane::model::Source;
    using SceneAutomation = zk::orvane::model::SceneAutomation;

    // `decode` reads an automation file (the program's cache unless a test gives another);
    // an open file's read-ahead holds at most `read_ahead_samples` over all its channels.
    explicit Player (Player_proxies& proxies,
                     Automation_loader::Decode decode = Automation_loader::decode_cached,
                     double read_ahead_samples = Player_chain::max_read_ahead_samples);
    ~Player();

    // Through the process-wide automation cache: each version of a file is decoded once.
    static zk::Automation_cache::Shared readAutomation (const juce::File& file);

    // Not the audio thread: reads the file. Makes the item's file the open one, paused at 0.
    // An unreadable file leaves no file open. Never waits for an automation to be decoded:
    // the file then plays once it is in.
    void open (const PlaylistItem& item);
    void setPosition (double seconds, bool applyNow);
    // Pauses, rewinds to 0 and gives the appended proxies back.
    void stop();
    // Resumes at the current position.
    void play();
    // The automation state at `seconds`; `lock` held.
    void applyAutomation (double seconds);

    // Device start, while no block runs.
    void prepareToPlay (int block_size, double sample_rate);

    // Audio thread, with `lock` held (see Block_lock). Adds the file's channels into
    // `target` (the inputs, or the outputs for a direct-out item) and publishes the sources.
    void processBlock (juce::AudioBuffer<float>& target) noexcept;
    // With `lock` held: the file has played to its end.
    bool hasEnded() const noexcept;
    // With `lock` held: the speed stage's ratio, within 0.25..4. Away from 1 the stage runs,
    // and a chased speed that comes back to 1 keeps it running, so no samples are skipped.
    void setSpeed (double ratio) noexcept;
    // With `lock` held: speed 1 without the speed stage, as when nothing chases.
    void setNormalSpeed() noexcept;
    // With `lock` held: whether the speed stage runs.
    bool speed_stage_runs() const noexcept { return chain != nullptr && chain->resampling; }
    // With `lock` held: the gain the transport ramps to over its next block.
    void setGain (float gain) noexcept;
    // With `lock` held: the item last opened, also when its file could not be read; null
    // before the first open.
    const PlaylistItem* openItem() const noexcept;

    // The audio thread's hold of `lock`: taken only when free.
    struct Block_lock
    {
        explicit Block_lock (Player& p) noexcept : lock (p.lock) {}
        bool held() const noexcept { return lock.isLocked(); }
        juce::ScopedTryLock lock;
    };

    // Readable by any thread without a lock.
    double position_seconds() const noexcept;
    juce::int64 read_position() const noexcept { return readPosition.load(); }
    double transport_sample_rate() const noexcept { return deviceRate.load(); }
    bool transport_running() const noexcept { return running.load(); }
    // The ratio the speed stage plays at: 1 without a file and after each open or device start.
    double speed_ratio() const noexcept { return speedRatio.load(); }
    int automation_frame_count() const noexcept { return automationFrames.load(); }
    juce::uint32 channel_count() const noexcept { return numChannels.load(); }
    // The open file's length in seconds; 0 when none is open.
    double length_seconds() const noexcept { return lengthSeconds.load(); }
    // The input channels of the sources the player publishes; none while it holds no proxies.
    // A recorder leaves them out of its takes.
    std::bitset<256> published_channels() const noexcept { return publishedChannels.load(); }
    // Path of the open file, empty when none. Not the audio thread; it does not take `lock`,
    // so a display that polls it never makes a block add nothing.
    juce::String currentFile() const;
    // Blocks until the read-ahead holds the next block (tests and benchmarks); false on timeout.
    bool waitForReadAhead (int timeout_ms);

    // The play flag: audio is pulled only while it is set. Clearing it is "pause".
    std::atomic<bool> playing{false};
    // The user drags the position; set with the play state when the drag began.
    std::atomic<bool> scrubbing{false};
    std::atomic<bool> wasPlayingBeforeScrub{false};

    // Recursive: open, stop and setPosition nest. Lock order: the playlist player's lock,
    // this, the proxies.
    juce::CriticalSection lock;

private:
    void giveBackProxies() noexcept;
    void rememberProxies() noexcept;
    void publish() noexcept;
    void routeInto (juce::AudioBuffer<float>& target, int offset, int length) noexcept;
    void updateReadouts() noexcept;
    double position_seconds_now() const noexcept;
    void resizeSources (std::size_t count);
    // Lock held: what tells of an open file, after it could not be opened or was closed.
    void forgetOpenFile();
    // Lock held: the sources the open file's automation names, else its channels.
    void sizeSourcesForChain();
    // The loader's thread: an automation that took longer than the opener waited.
    void automationArrived (unsigned job, Automation_loader::Result result);

    Player_proxies& proxies;
    const double readAheadSamples;
    juce::TimeSliceThread readingThread{"Player Reader"};
    std::unique_ptr<Player_chain> chain;

    // The automation cursor: the frame last applied and its first entry not yet applied.
    using Frames = std::map<double, zk::orvane::model::AutomationFrame>;
    using Entries = std::map<double, std::vector<zk::orvane::model::SourceDiff>>;
    bool hasCursor = false;
    Frames::const_iterator currentFrame;
    Entries::const_iterator nextDiff;

    std::vector<Source> sources;
    std::vector<Source> publishedSources;
    std::vector<Source> proxyStates;
    // Device samples of silence still to play before the file's first sample.
    juce::int64 leadIn = 0;
    int savedProxyCount = -1;
    int highestProxyChannel = -1;
    juce::String openFile;
    // Guards `openFile` for readers that do not hold `lock`.
    mutable std::mutex openFileMutex;
    PlaylistItem openedItem;
    bool hasOpenedItem = false;
    Transform transform;

    double sampleRate = 48000.0;
    int blockSize = 512;

    std::atomic<juce::uint32> numChannels{0};
    std::atomic<double> lengthSeconds{0.0};
    std::atomic<juce::int64> readPosition{0};
    std::atomic<double> deviceRate{48000.0};
    std::atomic<bool> running{false};
    std::atomic<double> speedRatio{1.0};
    std::atomic<int> automationFrames{0};
    // The open file's automation is still being decoded: it does not play until it is in.
    bool automationPending = false;
    unsigned automationJob = 0; // the last open's
    unsigned chainJob = 0;      // the open chain's
    std::optional<std::pair<unsigned, Automation_loader::Result>> earlyAutomation;
    // Written with `lock` held, so by one thread at a time.
    zk::Published<std::bitset<256>> publishedChannels;
    // Last: it goes first, before what its late results reach.
    Automation_loader automationLoader;
};
