#pragma once

#include <utility>
#include <vector>

// Which item of a playlist sorted by start plays at a time, for the LTC chase: from each
// time on, the item index starting there, or -1 for nothing. A later item cuts the
// previous one short.
class Start_time_map
{
public:
    Start_time_map() = default;
    // Starts and durations in seconds, in sorted order.
    Start_time_map (const std::vector<double>& starts, const std::vector<double>& durations);

    // The item playing at `seconds`, the first one before every start; -1 in a gap, at or
    // after the last entry, or when there is no item.
    int item_at (double seconds) const;

    // By time.
    const std::vector<std::pair<double, int>>& entries() const { return map; }

private:
    std::vector<std::pair<double, int>> map;
};
