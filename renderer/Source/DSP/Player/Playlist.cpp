#include "Playlist.h"

#include <algorithm>

double start_sort_key (const orvn::Timecode& start)
{
    return start.hours * 3600.0 + start.minutes * 60.0 + start.seconds + start.frames / 100.0;
}

Playlist Playlist::sortedByStart() const
{
    auto sorted = items;
    std::stable_sort (sorted.begin(),
                      sorted.end(),
                      [] (const PlaylistItem& a, const PlaylistItem& b)
                      { return start_sort_key (a.start) < start_sort_key (b.start); });
    return Playlist (std::move (sorted));
}
