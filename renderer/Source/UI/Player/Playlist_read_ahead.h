#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <juce_events/juce_events.h>

#include "DSP/Player/PlaylistPlayer.h"
#include "DSP/Player/Playlist_file.h"

// Reads one playlist file on a thread of its own and hands what it read to the message thread,
// sorted by start and made ready for the player, so that a playlist of many thousand items
// does not hold the message thread while it is parsed, sorted and copied.
class Playlist_read_ahead : private juce::Thread
{
public:
    struct Read
    {
        // Its playlist sorted by start.
        zk::Playlist_file_read read;
        PlaylistPlayer::Prepared prepared;
    };
    // Message thread: what was read (a failure too), never after this is gone.
    using Done = std::function<void (const juce::File& file, Read read)>;

    // Starts reading at once.
    Playlist_read_ahead (const juce::File& file, Done done);
    // Waits for a read in hand to end.
    ~Playlist_read_ahead() override;

private:
    void run() override;

    const juce::File file;
    const Done done;
    // Cleared on the message thread when this goes: a result still on its way is dropped.
    const std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
