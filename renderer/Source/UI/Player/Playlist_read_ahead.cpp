#include "Playlist_read_ahead.h"

Playlist_read_ahead::Playlist_read_ahead (const juce::File& file_, Done done_)
    : juce::Thread ("Playlist read"), file (file_), done (std::move (done_))
{
    startThread();
}

Playlist_read_ahead::~Playlist_read_ahead()
{
    alive->store (false);
    // The read cannot be cut short; it ends within the playlist size cap's parse time.
    stopThread (-1);
}

void Playlist_read_ahead::run()
{
    auto read = std::make_shared<Read>();
    read->read = zk::read_playlist_file (file);
    read->read.playlist.sortByStart();
    read->prepared = PlaylistPlayer::prepare (read->read.playlist);
    juce::MessageManager::callAsync (
        [alive = alive, done = done, file = file, read]
        {
            if (alive->load())
                done (file, std::move (*read));
        });
}
