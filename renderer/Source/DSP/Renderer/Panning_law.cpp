/*
 * Turns a speaker's distance into a gain factor, lower for nearer speakers when the exponent is
 * positive.
 */
#include "Panning_law.h"

#include <algorithm>
#include <cmath>

namespace zk
{
double speaker_distance_ratio (float d, float max_distance, double attenuation_factor) noexcept
{
    if (max_distance == 0.0f)
        return 1.0;
    const double ratio = std::pow (static_cast<double> (d), attenuation_factor) /
                         std::pow (static_cast<double> (max_distance), attenuation_factor);
    // Negative exponents overshoot: d = 1, max_distance = 2 and exponent -1 give 1 / 0.5 = 2, cut
    // to 1.
    return std::clamp (ratio, 0.0, 1.0);
}
} // namespace zk
