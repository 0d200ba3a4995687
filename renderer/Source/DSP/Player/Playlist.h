#pragma once

#include <cstddef>
#include <vector>

#include "DSP/Player/PlaylistItem.h"

// The files a playlist plays, in the order of its file and its table. Passed by value.
class Playlist
{
public:
    Playlist() = default;
    explicit Playlist (std::vector<PlaylistItem> items_) : items (std::move (items_)) {}

    void add (const PlaylistItem& item) { items.push_back (item); }
    void erase (std::size_t index) { items.erase (items.begin() + static_cast<std::ptrdiff_t> (index)); }
    std::size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    const PlaylistItem& operator[] (std::size_t index) const { return items[index]; }
    PlaylistItem& operator[] (std::size_t index) { return items[index]; }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    const std::vector<PlaylistItem>& getItems() const { return items; }

    // The items by start, as the player keeps them; items with equal starts keep their order.
    Playlist sortedByStart() const;
    void sortByStart();
    bool isSortedByStart() const;

private:
    std::vector<PlaylistItem> items;
};

// Where the item at `index` of `before` is in `after`, a changed copy of it: the first
// element equal to it, or else, when the change edited just that item's start or gain, the
// one element that matches nothing of `before` and plays the same file (looked for in
// playlists of at most a few thousand items). -1 when it is gone.
int index_after_change (const Playlist& before, int index, const Playlist& after);

// A start in seconds: hours, minutes and seconds, plus the fourth field in hundredths.
double start_sort_key (const orvn::Timecode& start);
