#include "Start_time_map.h"

#include <algorithm>

Start_time_map::Start_time_map (const std::vector<double>& starts, const std::vector<double>& durations)
{
    const auto count = std::min (starts.size(), durations.size());
    map.reserve (2 * count);
    // Kept sorted by time: every entry after a start is dropped first, so a start and its end
    // always go at the back. One pass, no node per entry: a long playlist's map is made again
    // while its files are read.
    for (std::size_t i = 0; i < count; ++i)
    {
        const double start = starts[i];
        const double end = start + std::max (durations[i], 0.0);
        while (!map.empty() && map.back().first > start)
            map.pop_back();
        if (map.empty() || map.back().first != start)
            map.emplace_back (start, static_cast<int> (i));
        else if (map.back().second == -1)
            map.back().second = static_cast<int> (i);
        if (map.back().first != end)
            map.emplace_back (end, -1);
    }
}

int Start_time_map::item_at (double seconds) const
{
    if (map.empty() || seconds >= map.back().first)
        return -1;
    auto entry = std::upper_bound (
        map.begin(), map.end(), seconds, [] (double time, const auto& entry) { return time < entry.first; });
    if (entry != map.begin())
        --entry;
    return entry->second;
}
