#include "Playlist.h"

#include <algorithm>

double start_sort_key (const orvn::Timecode& start)
{
    return start.toSeconds();
}

Playlist Playlist::sortedByStart() const
{
    auto sorted = *this;
    sorted.sortByStart();
    return sorted;
}

namespace
{
bool starts_earlier (const PlaylistItem& a, const PlaylistItem& b)
{
    return start_sort_key (a.start) < start_sort_key (b.start);
}
} // namespace

void Playlist::sortByStart()
{
    std::stable_sort (items.begin(), items.end(), starts_earlier);
}

bool Playlist::isSortedByStart() const
{
    return std::is_sorted (items.begin(), items.end(), starts_earlier);
}
