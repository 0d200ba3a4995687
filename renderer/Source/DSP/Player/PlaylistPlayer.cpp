/*
 * Keeps a playlist in start order and plays it with three threads. The message thread replaces the
 * list and chooses items, the audio thread runs processBlock(), which follows timecode or moves on
 * when an item ends, and the loader thread opens the files the audio thread asks for. Such a
 * request travels from requestLoad() through loadIndex to serveLoad(), which makes the item
 * current for later blocks. playlistGeneration ties load requests and file facts to the list they
 * were made for, so that late ones for a replaced list are dropped.
 */
#include "PlaylistPlayer.h"

#include <cmath>

#include "DSP/Player/Track_order.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Regular_file.h"
#include "zk_utils/Settings_keys.h"

namespace
{
namespace keys = zk::settings_keys;

// Timecode lost for longer than this pauses the chase; a drift larger than this seeks.
constexpr double chase_tolerance_seconds = 0.5;
// The loader wakes when the audio thread asks for an item; without a request it looks
// again this often all the same.
constexpr auto loader_idle_wait = std::chrono::seconds (1);

// The work handed to `saves`. When the properties are already gone by the time it runs, it does
// nothing instead of creating them anew.
void save_user_settings()
{
    auto* store = zk::AppProperties::getInstanceWithoutCreating();
    if (store == nullptr)
        return;
    auto* settings = store->getUserSettings();
    // Held over the whole save, so that no other thread changes a value between the check for
    // changes and the write.
    const juce::ScopedLock lock (settings->getLock());
    settings->saveIfNeeded();
}

// Compares exactly, without a tolerance: the smallest edit counts as a change and makes
// needsOpening() ask for the file again.
bool same_transform (const Transform& a, const Transform& b)
{
    return a.sx == b.sx && a.sy == b.sy && a.sz == b.sz && a.rx == b.rx && a.ry == b.ry && a.rz == b.rz &&
           a.tx == b.tx && a.ty == b.ty && a.tz == b.tz;
}

// Seconds since 00:00:00:00. At 30 frames a second 01:00:10:15 gives 3600 + 10 + 15 / 30 = 3610.5.
// The frame rate must not be zero.
double timecode_seconds (const orvn::Timecode& timecode, double frame_rate)
{
    return timecode.hours * 3600.0 + timecode.minutes * 60.0 + timecode.seconds + timecode.frames / frame_rate;
}

// The files of the first items are read at once, so that a small playlist shows and chases
// with all its facts as soon as it is set; those of later items come from the facts reader.
constexpr std::size_t facts_read_at_once = 64;

void show_facts (Osc_player::Entry& entry, const CachedProperties& facts)
{
    entry.has_automation = facts.hasAutomationFile;
    entry.duration = static_cast<float> (facts.durationInSeconds());
    entry.channels = static_cast<int> (facts.numChannels);
    entry.automation_sources = static_cast<int> (facts.automationSourceCount);
}

// With the facts known so far (none until they were read).
Osc_player::Entry entry_for (const PlaylistItem& item)
{
    Osc_player::Entry entry;
    entry.name = item.audioFile.getFileNameWithoutExtension();
    entry.gain = static_cast<float> (item.gain);
    entry.direct_out = item.directOut;
    show_facts (entry, item.cachedProperties);
    entry.start = item.start;
    return entry;
}
} // namespace

// Runs serveLoad() once per wake. A request that arrives while a file is being opened stays in
// loadIndex and is found by the next pass, at the latest after the idle wait.
class PlaylistPlayer::Loader : public juce::Thread
{
public:
    // The thread may run before this constructor returns, so `owner` is set before startThread()
    // and the player makes its loader after everything serveLoad() uses.
    explicit Loader (PlaylistPlayer& owner_) : juce::Thread ("Player Loader"), owner (owner_) { startThread(); }
    ~Loader() override
    {
        // The exit flag is set before the wake, so that the woken thread finds it and leaves its
        // loop. A file being opened has up to ten seconds to finish.
        signalThreadShouldExit();
        owner.loadWake.notify();
        stopThread (10000);
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            owner.serveLoad();
            owner.loadWake.wait_for (loader_idle_wait);
        }
    }

private:
    PlaylistPlayer& owner;
};

PlaylistPlayer::PlaylistPlayer (Player_proxies& proxies) : player (proxies), saves ([] { save_user_settings(); })
{
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    randomValue = settings->getIntValue (keys::player_random, 0);
    repeatValue = settings->getIntValue (keys::player_repeat, 0);
    playSingleTrackValue = settings->getIntValue (keys::player_play_single_track, 0);
    ltcChannelValue = settings->getIntValue (keys::player_ltc_channel, -1);
    tcLockValue = settings->getIntValue (keys::player_tc_lock, 0);
    // The atomics are filled by hand, since no listener is attached yet. Listening starts after
    // the stored settings were put in, so loading them is not taken for a change and saved again.
    random = static_cast<int> (randomValue.getValue()) != 0;
    repeat = static_cast<int> (repeatValue.getValue()) != 0;
    playSingleTrack = static_cast<int> (playSingleTrackValue.getValue()) != 0;
    ltcChannel = static_cast<int> (ltcChannelValue.getValue());
    tcLock = static_cast<int> (tcLockValue.getValue()) != 0;
    for (auto* value : {&randomValue, &repeatValue, &playSingleTrackValue, &ltcChannelValue, &tcLockValue})
        value->addListener (this);
    // Two generators, because juce::Random is not made for use by two threads at once: nextTrack()
    // and previousTrack() draw from the first, endOfTrack() from the second.
    randomGenerator.setSeedRandomly();
    audioRandomGenerator.setSeedRandomly();
    factsReader = std::make_unique<Item_facts_reader> (
        [this] (unsigned generation, std::vector<Item_facts_reader::Facts> batch) { showFacts (generation, batch); });
    loader = std::make_unique<Loader> (*this);
    // Four times a second is often enough for log lines and for a time map that was put off.
    startTimer (250);
}

PlaylistPlayer::~PlaylistPlayer()
{
    // Timer and threads end while the members they work on still exist; the listeners go last,
    // before the Values themselves are destroyed.
    stopTimer();
    factsReader.reset();
    loader.reset();
    for (auto* value : {&randomValue, &repeatValue, &playSingleTrackValue, &ltcChannelValue, &tcLockValue})
        value->removeListener (this);
}

// The message goes through the source, so valueChanged() and the listeners of other Values bound
// to it have run when this returns, even if the setting stayed the same.
void PlaylistPlayer::setSwitch (juce::Value& value, int setting)
{
    value = setting;
    // At once, so that the audio thread and the stored setting follow before the caller goes on.
    value.getValueSource().sendChangeMessage (true);
}

void PlaylistPlayer::valueChanged (juce::Value& value)
{
    const int setting = static_cast<int> (value.getValue());
    const char* key = nullptr;
    // JUCE hands listeners a copy of the Value, so the switch is recognised by its shared source
    // and not by its address.
    if (value.refersToSameSourceAs (randomValue))
    {
        random = setting != 0;
        key = keys::player_random;
    }
    else if (value.refersToSameSourceAs (repeatValue))
    {
        repeat = setting != 0;
        key = keys::player_repeat;
    }
    else if (value.refersToSameSourceAs (playSingleTrackValue))
    {
        playSingleTrack = setting != 0;
        key = keys::player_play_single_track;
    }
    else if (value.refersToSameSourceAs (ltcChannelValue))
    {
        ltcChannel = setting;
        key = keys::player_ltc_channel;
    }
    else if (value.refersToSameSourceAs (tcLockValue))
    {
        tcLock = setting != 0;
        key = keys::player_tc_lock;
        // The speed was the timecode's: without the chase the item plays at its own.
        if (!tcLock.load())
        {
            // The audio thread sets the speed under the same lock while it chases. tcLock is
            // already off here, so a chase that starts after this does not bring the timecode's
            // speed back.
            const juce::ScopedLock sl (player.lock);
            player.setNormalSpeed();
        }
    }
    // The atomics have changed by now: while the settings are frozen a switch still takes effect,
    // it is just not stored.
    if (key == nullptr || (settingsFrozen && settingsFrozen()))
        return;
    zk::AppProperties::getInstance()->getUserSettings()->setValue (key, setting);
    // OSC may toggle a switch hundreds of times a second: the disk sees the last of each second.
    saves.request();
}

void PlaylistPlayer::showFacts (unsigned generation, const std::vector<Item_facts_reader::Facts>& batch)
{
    // Indices in a batch belong to one sorted order. After a new playlist they would point at
    // other items, so a batch of an older generation is dropped whole.
    if (generation != playlistGeneration.load())
        return;
    // `listed` and sortedItems have the same order, so one index serves both. The message thread's
    // copy needs no lock; the audio thread's is written under playlistLock, held just for the
    // assignments.
    for (const auto& [index, facts] : batch)
        if (index < listed.size())
        {
            listed[index].cachedProperties = facts;
            listedDurations[index] = facts.durationInSeconds();
        }
    {
        const juce::ScopedLock sl (playlistLock);
        for (const auto& [index, facts] : batch)
            if (index < sortedItems.size())
                sortedItems[index].cachedProperties = facts;
    }
    ++factsShown;
    // The time map is made again at the end, or on the next tick while many files are read.
    timesStale = true;
    if (!factsReader->busy() || batch.size() >= listed.size())
    {
        // Zero lifts the waiting time, so that the final map is made now. A batch as long as the
        // list covers it even if the reader still counts as busy.
        nextTimesMs = 0.0;
        updateStartTimes();
    }
}

void PlaylistPlayer::updateStartTimes()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (!timesStale || now < nextTimesMs)
        return;
    timesStale = false;
    // Built before the lock is taken, since a long list takes time and the audio thread cannot
    // chase while playlistLock is held. The swap leaves the old map in `times`, which is freed
    // after the lock is released.
    Start_time_map times (listedStarts, listedDurations);
    {
        const juce::ScopedLock sl (playlistLock);
        std::swap (startTimes, times);
    }
    const double finished = juce::Time::getMillisecondCounterHiRes();
    // Waits nine times as long as the work took: a map made in 20 ms is not made again for 180 ms,
    // so the work takes 20 of every 200 ms. Facts that arrive meanwhile leave timesStale set for a
    // later tick.
    nextTimesMs = finished + 9.0 * (finished - now);
}

bool PlaylistPlayer::readingFacts() const
{
    return factsReader->busy();
}

void PlaylistPlayer::timerCallback()
{
    updateStartTimes();
    // The audio thread counts the seeks of the chase; their lines are written here.
    const unsigned seen = seeks.load();
    // Testing for inequality instead of less-than keeps the count right when the unsigned counters
    // wrap.
    for (; seeksLogged != seen; ++seeksLogged)
        juce::Logger::writeToLog ("seek");
}

// sampleRate and the decoder are plain members that the audio thread uses without a lock, which is
// why no block may run meanwhile.
void PlaylistPlayer::prepareToPlay (double rate, int blockSize)
{
    player.prepareToPlay (blockSize, rate);
    sampleRate = rate;
    ltc.prepare (rate);
}

// --- the audio thread

void PlaylistPlayer::processBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) noexcept
{
    // A block that misses playlistLock still plays the open item and still decodes timecode; it
    // just cannot chase or change the item. Without the player's lock nothing is played in that
    // block.
    const juce::ScopedTryLock playlist_hold (playlistLock);
    const Player::Block_lock player_hold (player);
    const bool both_held = playlist_hold.isLocked() && player_hold.held();

    const int channel = ltcChannel.load();
    // Before the player adds its sources: this silences the LTC channel, which would otherwise
    // wipe out what the item puts there, and a seek of the chase is heard in the same block.
    if (channel >= 0 && channel < input.getNumChannels())
        decodeLtc (input, both_held);

    if (player_hold.held())
        player.processBlock (directOut.load() ? output : input);

    // After playing, so that an item whose last samples were in this block is followed up at once.
    if (both_held)
        endOfTrack();
}

void PlaylistPlayer::decodeLtc (juce::AudioBuffer<float>& input, bool may_chase) noexcept
{
    const int channel = ltcChannel.load();
    const int length = input.getNumSamples();
    // A chase switched on takes the rate of the timecode it meets from its first whole second.
    const bool chasing = tcLock.load();
    if (chasing && !wasChasing)
        ltc.restart();
    wasChasing = chasing;
    // The decoder must get the samples before the channel is cleared below.
    ltc.write (input.getReadPointer (channel), length);
    // The timecode signal is no source.
    if (!input.hasBeenCleared())
        input.clear (channel, 0, length);
    // Time is counted in samples played, not by a clock: 512 samples at 48000 add about 0.0107 s,
    // so the limit of 0.5 s is passed after 47 blocks without a frame.
    if (sampleRate > 0.0)
        secondsSinceFrame += length / sampleRate;

    Ltc_reader::Frame frame;
    // A block may complete several frames or none. They are read and published even without the
    // locks, so the shown timecode keeps moving.
    while (ltc.read (frame))
    {
        secondsSinceFrame = 0.0;
        ltcState.store ({frame.timecode, ltc.frameRate(), ltc.speed()});
        if (tcLock.load() && may_chase)
            chase (frame);
    }
    // `playing` is atomic, so the pause needs no lock. The position stays, and the next frame that
    // chases starts the item again.
    if (tcLock.load() && secondsSinceFrame > chase_tolerance_seconds)
        player.playing = false;
}

// Runs once per decoded frame. For timecode 3612.5 s and an item starting at 3600 s the offset is
// 12.5 s: a player at 12.2 s is left alone, one at 11.9 s is moved.
void PlaylistPlayer::chase (const Ltc_reader::Frame& frame) noexcept
{
    const double seconds = timecode_seconds (frame.timecode, ltc.frameRate());
    const int index = startTimes.item_at (seconds);
    if (index < 0 || index >= static_cast<int> (sortedItems.size()))
    {
        player.stop();
        return;
    }
    // While its file opens, the item plays from the next frame on.
    if (!makeCurrentNow (index))
        return;

    const double offset = seconds - start_sort_key (sortedItems[static_cast<std::size_t> (index)].start);
    if (std::abs (player.position_seconds() - offset) > chase_tolerance_seconds)
    {
        ++seeks;
        player.setPosition (offset, false);
    }
    player.setSpeed (frame.speed);
    // With frames arriving many times a second, play() is left out while the item already runs.
    if (!(player.transport_running() && player.playing.load()))
        player.play();
}

// The player's lock must be held, since the open item is read. Start and gain are not compared:
// they change without opening the file again. The paths, the costliest to compare, come last.
bool PlaylistPlayer::needsOpening (const PlaylistItem& item) const noexcept
{
    const auto* open = player.openItem();
    return open == nullptr || open->directOut != item.directOut || !same_transform (open->transform, item.transform) ||
           !same_audio_file (open->audioFile, item.audioFile);
}

// Returns true once the item at `index` is current and may be positioned. The caller has checked
// the index and must do nothing more on false.
bool PlaylistPlayer::makeCurrentNow (int index) noexcept
{
    const auto& item = sortedItems[static_cast<std::size_t> (index)];
    if (needsOpening (item))
    {
        requestLoad (index, false);
        return false;
    }
    // Another file is on its way; this one's own load is done once its file is open.
    if (const int pending = loadIndex.load(); pending >= 0 && pending != index)
        return false;
    player.setGain (static_cast<float> (item.gain));
    currentIndex = index;
    directOut = item.directOut;
    return true;
}

// Does nothing while scrubbing, while timecode chooses the item, or while a load is pending;
// without the last test each block until the file is open would choose a next item again.
void PlaylistPlayer::endOfTrack() noexcept
{
    if (player.scrubbing.load() || tcLock.load() || sortedItems.empty() || loadIndex.load() >= 0 || !player.hasEnded())
        return;
    const int count = static_cast<int> (sortedItems.size());
    const int next = next_track_index (currentIndex.load(), count, random.load(), repeat.load(), audioRandomGenerator);
    // The last item without repeat: done.
    if (next < 0)
        return player.stop();
    // In single-track mode the next item becomes current but waits, paused at its start.
    const bool plays = !playSingleTrack.load();
    const auto& item = sortedItems[static_cast<std::size_t> (next)];
    if (needsOpening (item))
        return requestLoad (next, plays);
    // The same file again (one item with repeat): from its start.
    player.setGain (static_cast<float> (item.gain));
    currentIndex = next;
    directOut = item.directOut;
    player.setPosition (0.0, false);
    if (plays)
        player.play();
    else
        player.playing = false;
}

// The same index is asked for again by frame after frame while its file opens, so a repeat returns
// at once. A different index replaces the one before.
void PlaylistPlayer::requestLoad (int index, bool play_after) noexcept
{
    if (loadIndex.load() == index)
        return;
    loadPlays = play_after;
    loadGeneration = playlistGeneration.load();
    // Written last: the loader looks at loadIndex first, and must then find the play flag and
    // generation that belong to it.
    loadIndex = index;
    loadWake.notify();
}

// --- the loader thread

void PlaylistPlayer::serveLoad()
{
    const int index = loadIndex.load();
    if (index < 0)
        return;
    const bool plays = loadPlays.load();
    PlaylistItem item;
    bool found = false;
    {
        // The item is copied so that the lock is free again before the file is opened, which may
        // take long. An index from an older playlist is not found and its request is dropped.
        const juce::ScopedLock sl (playlistLock);
        if (loadGeneration.load() == playlistGeneration.load() && index < static_cast<int> (sortedItems.size()))
        {
            item = sortedItems[static_cast<std::size_t> (index)];
            found = true;
        }
    }
    if (found)
    {
        makeCurrent (index, item);
        if (plays)
            player.play();
    }
    // Clears the request just if it is still this one. When the audio thread asked for item 7
    // while 3 was being opened, the exchange fails and 7 stays for the next pass.
    int expected = index;
    loadIndex.compare_exchange_strong (expected, -1);
}

// --- the message thread

void PlaylistPlayer::makeCurrent (int index, const PlaylistItem& item)
{
    // Held from the check to the last assignment, so that the loader and the message thread cannot
    // open files in between each other's steps.
    const std::lock_guard<std::mutex> opening (openMutex);
    bool reopen = false;
    bool same_file = false;
    {
        // The player's lock covers just the comparison. It is released before open(), so that
        // blocks can go on while the file is read.
        const juce::ScopedLock sl (player.lock);
        reopen = needsOpening (item);
        const auto* open = player.openItem();
        same_file = open != nullptr && same_audio_file (open->audioFile, item.audioFile);
    }
    if (reopen)
    {
        // A change of routing or transform keeps the position.
        const double position = player.position_seconds();
        player.open (item);
        if (same_file)
            player.setPosition (position, false);
    }
    {
        const juce::ScopedLock sl (player.lock);
        player.setGain (static_cast<float> (item.gain));
    }
    // An item outside the playlist leaves the index alone, so next and previous go on from the
    // item that was current before.
    if (index >= 0)
        currentIndex = index;
    directOut = item.directOut;
}

void PlaylistPlayer::setCurrentItem (const PlaylistItem& item)
{
    int index = -1;
    PlaylistItem chosen = item;
    {
        const juce::ScopedLock sl (playlistLock);
        // Of equal elements the first wins. The list's own copy is then used, because the caller's
        // may differ in routing or transform, which same_element() ignores.
        for (std::size_t i = 0; i < sortedItems.size(); ++i)
            if (same_element (sortedItems[i], item))
            {
                index = static_cast<int> (i);
                chosen = sortedItems[i];
                break;
            }
    }
    makeCurrent (index, chosen);
}

void PlaylistPlayer::setCurrentItem (int index)
{
    PlaylistItem item;
    {
        const juce::ScopedLock sl (playlistLock);
        if (index < 0 || index >= static_cast<int> (sortedItems.size()))
            return;
        item = sortedItems[static_cast<std::size_t> (index)];
    }
    makeCurrent (index, item);
}

PlaylistPlayer::Prepared PlaylistPlayer::prepare (const Playlist& playlist)
{
    Prepared prepared;
    prepared.sorted = playlist.sortedByStart();
    prepared.starts.reserve (prepared.sorted.size());
    prepared.durations.reserve (prepared.sorted.size());
    for (std::size_t i = 0; i < prepared.sorted.size(); ++i)
    {
        const auto& item = prepared.sorted[i];
        // Fills the item's mutable cache in place. Later items may carry valid facts from earlier
        // use and then need no reading either.
        if (i < facts_read_at_once)
            item.getCachedProperties();
        // Also one whose automation is not decoded yet: a long one would hold this thread.
        if (!item.cachedProperties.valid)
            prepared.unread.emplace_back (i, item.audioFile);
        prepared.starts.push_back (start_sort_key (item.start));
        prepared.durations.push_back (item.cachedProperties.durationInSeconds());
    }
    prepared.times = Start_time_map (prepared.starts, prepared.durations);
    // Copied after the loop, so that both lists hold the facts just gathered.
    prepared.listed = prepared.sorted;
    return prepared;
}

void PlaylistPlayer::setPlaylist (const Playlist& playlist)
{
    setPreparedPlaylist (prepare (playlist));
}

void PlaylistPlayer::setPreparedPlaylist (Prepared prepared)
{
    // Order, time map and the facts at hand are made before the audio thread sees any of them.
    auto& sorted = prepared.sorted;
    // Swapped, not assigned: the old lists end up in `prepared` and are freed when this function
    // returns, not while the audio thread waits for the lock.
    std::swap (listed, prepared.listed);
    std::swap (listedStarts, prepared.starts);
    std::swap (listedDurations, prepared.durations);
    unsigned generation = 0;
    {
        const juce::ScopedLock sl (playlistLock);
        std::swap (sortedItems, sorted);
        std::swap (startTimes, prepared.times);
        itemCount = static_cast<int> (sortedItems.size());
        // Raised under the same lock as the swap, so that serveLoad() sees the new list and its
        // number together.
        generation = ++playlistGeneration;
    }
    timesStale = false;
    nextTimesMs = 0.0;
    factsReader->read (generation, std::move (prepared.unread));
    // After the swap `sorted` holds the old playlist, which index_after_change() needs to find the
    // current item again.
    const auto& previous = sorted;

    const int count = itemCount.load();
    if (count > 0 && player.currentFile().isEmpty())
    {
        makeCurrent (0, sortedItems[0]);
        player.stop();
    }
    const int index = currentIndex.load();
    // Rows removed or moved around the current item leave it playing where it is.
    const int kept = index_after_change (previous, index, sortedItems);
    const int current = kept >= 0 ? kept : index;
    if (count > 0 && current >= 0 && current < count)
    {
        // Read before makeCurrent(), which may open the file again after a change of routing or
        // transform; playing is then resumed.
        const bool was_playing = player.transport_running() && player.playing.load();
        makeCurrent (current, sortedItems[static_cast<std::size_t> (current)]);
        if (was_playing)
            player.play();
    }
    else if (count > 0 && current >= count)
    {
        // The current item went with the end of the list: the first item is current, stopped.
        makeCurrent (0, sortedItems[0]);
        player.stop();
    }
    if (count == 0)
    {
        makeCurrent (-1, PlaylistItem{});
        player.stop();
    }
    if (index == -1 || index >= count)
        currentIndex = 0;
}

std::optional<PlaylistItem> PlaylistPlayer::listedItem (int index) const
{
    if (index < 0 || index >= static_cast<int> (listed.size()))
        return std::nullopt;
    return listed[static_cast<std::size_t> (index)];
}

Playlist PlaylistPlayer::getPlaylist() const
{
    const juce::ScopedLock sl (playlistLock);
    return sortedItems;
}

void PlaylistPlayer::play()
{
    player.play();
}

void PlaylistPlayer::stop()
{
    player.stop();
}

void PlaylistPlayer::pause()
{
    player.playing = false;
}

void PlaylistPlayer::setPosition (double seconds, bool apply_automation_now)
{
    player.setPosition (seconds, apply_automation_now);
}

void PlaylistPlayer::nextTrack()
{
    int next = -1;
    PlaylistItem item;
    {
        const juce::ScopedLock sl (playlistLock);
        next = next_track_index (
            currentIndex.load(), static_cast<int> (sortedItems.size()), random.load(), repeat.load(), randomGenerator);
        if (next < 0)
            return;
        item = sortedItems[static_cast<std::size_t> (next)];
    }
    // Read before the file is opened, so that a player that was running runs on with the new item
    // and a paused one stays paused.
    const bool resume = player.transport_running() && player.playing.load();
    makeCurrent (next, item);
    if (resume)
        player.play();
}

void PlaylistPlayer::previousTrack()
{
    int previous = -1;
    PlaylistItem item;
    {
        const juce::ScopedLock sl (playlistLock);
        previous = previous_track_index (
            currentIndex.load(), static_cast<int> (sortedItems.size()), random.load(), repeat.load(), randomGenerator);
        if (previous < 0)
            return;
        item = sortedItems[static_cast<std::size_t> (previous)];
    }
    const bool resume = player.transport_running() && player.playing.load();
    makeCurrent (previous, item);
    if (resume)
        player.play();
}

// Works on `listed`, so no lock is held while names are copied and the audio thread is not kept
// from the playlist.
std::vector<Osc_player::Entry> PlaylistPlayer::playlist (std::size_t max_entries) const
{
    std::vector<Entry> shown;
    shown.reserve (std::min (max_entries, listed.size()));
    for (std::size_t i = 0; i < listed.size() && i < max_entries; ++i)
        shown.push_back (entry_for (listed[i]));
    return shown;
}

Osc_player::State PlaylistPlayer::state() const
{
    State s;
    s.position = static_cast<float> (player.position_seconds());
    s.transport_running = player.transport_running();
    s.playing = player.playing.load();
    s.random = random.load();
    s.repeat = repeat.load();
    s.current_index = currentIndex.load();
    s.tc_lock = tcLock.load();
    s.ltc_channel = ltcChannel.load();
    // Loaded once, so that timecode, rate and speed come from the same frame. The other fields are
    // read one by one and may straddle a block.
    const auto decoded = ltcState.load();
    s.timecode = decoded.timecode;
    s.ltc_frame_rate = static_cast<float> (decoded.frame_rate);
    s.ltc_speed = static_cast<float> (decoded.speed);
    return s;
}
