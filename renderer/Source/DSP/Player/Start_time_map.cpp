#include "Start_time_map.h"

#include <algorithm>

Start_time_map::Start_time_map (const std::vector<double>& starts, const std::vector<double>& durations)
{
    const auto count = std::min (starts.size(), durations.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const double start = starts[i];
        const double end = start + std::max (durations[i], 0.0);
        map.erase (map.upper_bound (start), map.end());
        const auto at_start = map.find (start);
        if (at_start == map.end() || at_start->second == -1)
            map[start] = static_cast<int> (i);
        map.emplace (end, -1);
    }
}

int Start_time_map::item_at (double seconds) const
{
    if (map.empty() || seconds >= map.rbegin()->first)
        return -1;
    auto entry = map.upper_bound (seconds);
    if (entry != map.begin())
        --entry;
    return entry->second;
}
