/*
 * Defines the fixed grid of directions in two orders: the list itself, and a sequence of indices
 * that says in which order the samples are stored. Both walk the same elevations with the same
 * azimuth steps, so the second visits every entry of the first exactly once.
 */
#include "Target_grid.h"

#include <cmath>
#include <stdexcept>

namespace orvn::hrir
{
namespace
{
    constexpr int lowest_elevation = -45;
    constexpr int highest_elevation = 90;
    constexpr int elevation_step = 15;

    // Steps widen towards the pole, where circles shrink. Seven rings of 24, then 12, 6 and 1 make
    // 187 directions.
    int azimuth_step (int elevation)
    {
        if (elevation <= 45)
            return 15;
        if (elevation == 60)
            return 30;
        if (elevation == 75)
            return 60;
        return 360; // the pole: azimuth 0 only
    }

    // Grid angles are whole numbers, so the casts lose nothing and equality is exact.
    std::size_t index_of (const std::vector<Grid_direction>& list, int azimuth, int elevation)
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (static_cast<int> (list[i].azimuth) == azimuth && static_cast<int> (list[i].elevation) == elevation)
                return i;
        throw std::logic_error ("direction missing from the grid");
    }
} // namespace

std::vector<Grid_direction> grid_in_list_order()
{
    std::vector<Grid_direction> list;
    for (int elevation = lowest_elevation; elevation <= highest_elevation; elevation += elevation_step)
    {
        const int step = azimuth_step (elevation);
        // Includes -180, so the second loop stops before 180 to avoid listing the same direction
        // twice. At the pole the step of 360 leaves only azimuth 0.
        for (int azimuth = 0; azimuth >= -180; azimuth -= step)
            list.push_back ({static_cast<double> (azimuth), static_cast<double> (elevation)});
    }
    for (int elevation = lowest_elevation; elevation < highest_elevation; elevation += elevation_step)
    {
        const int step = azimuth_step (elevation);
        for (int azimuth = step; azimuth < 180; azimuth += step)
            list.push_back ({static_cast<double> (azimuth), static_cast<double> (elevation)});
    }
    return list;
}

// Expects the list from grid_in_list_order. Each ring goes 0, -15, 15, -30, 30 and so on, ending
// with -180 once.
std::vector<std::size_t> grid_sample_order (const std::vector<Grid_direction>& list)
{
    std::vector<std::size_t> order;
    for (int elevation = lowest_elevation; elevation <= highest_elevation; elevation += elevation_step)
    {
        const int step = azimuth_step (elevation);
        order.push_back (index_of (list, 0, elevation));
        for (int azimuth = step; azimuth <= 180; azimuth += step)
        {
            order.push_back (index_of (list, -azimuth, elevation));
            if (azimuth < 180)
                order.push_back (index_of (list, azimuth, elevation));
        }
    }
    return order;
}
} // namespace orvn::hrir
