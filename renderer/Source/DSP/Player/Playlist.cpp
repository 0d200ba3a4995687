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

int index_after_change (const Playlist& before, int index, const Playlist& after)
{
    if (index < 0 || index >= static_cast<int> (before.size()))
        return -1;
    const auto& item = before[static_cast<std::size_t> (index)];
    for (std::size_t i = 0; i < after.size(); ++i)
        if (same_element (after[i], item))
            return static_cast<int> (i);
    // Pairing takes the square of the length: a long playlist read again is a new one.
    constexpr std::size_t max_paired_items = 4096;
    if (before.size() != after.size() || after.size() > max_paired_items)
        return -1;
    // Pairs equal elements; what an edit of one row left is the one element without a partner.
    std::vector<bool> paired (before.size(), false);
    int unpaired = -1;
    for (std::size_t i = 0; i < after.size(); ++i)
    {
        std::size_t j = 0;
        while (j < before.size() && (paired[j] || !same_element (before[j], after[i])))
            ++j;
        if (j < before.size())
            paired[j] = true;
        else if (unpaired >= 0)
            return -1;
        else
            unpaired = static_cast<int> (i);
    }
    if (unpaired < 0 || !same_audio_file (after[static_cast<std::size_t> (unpaired)].audioFile, item.audioFile))
        return -1;
    return unpaired;
}
