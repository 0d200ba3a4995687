#pragma once

#include <cstddef>
#include <vector>

namespace orvn::hrir
{
struct Grid_direction
{
    double azimuth = 0.0;   // degrees, -180 ... 165, positive towards the right
    double elevation = 0.0; // degrees
};

// The nested 15-degree grid of 187 directions in the order of the dataset's list: azimuths
// 0, -step ... -180 for every elevation from -45 up to 90, then the positive azimuths
// for every elevation from -45 up to 75. Rings up to 45 degrees have 24 azimuths, 60 has
// 12, 75 has 6, 90 has one.
std::vector<Grid_direction> grid_in_list_order();

// List indices in the order of the sample data: ring by ring from -45 upwards, within a
// ring 0, -step, +step, -2 step, +2 step ... -180.
std::vector<std::size_t> grid_sample_order (const std::vector<Grid_direction>& list);
} // namespace orvn::hrir
