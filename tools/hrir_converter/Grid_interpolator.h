#pragma once

#include <array>
#include <vector>

#include "Measured_set.h"
#include "Minimum_phase.h"

namespace orvn::hrir
{
// A direction's two ears as a magnitude response and an onset delay in samples each.
struct Split_response
{
    std::array<std::vector<double>, 2> magnitude;
    std::array<double, 2> onset;
};

// Interpolates a measured set at any direction: between the two measured elevation rings
// around it (clamped to the lowest and highest ring), and within each ring between the two
// measured azimuths around it. Magnitudes and onset delays are interpolated separately,
// so no comb filtering comes from mixing responses with different delays.
class Grid_interpolator
{
public:
    Grid_interpolator (const Measured_set& set, Minimum_phase& transform);

    Split_response at (double azimuth, double elevation) const;

private:
    struct Ring
    {
        double elevation;
        std::vector<std::size_t> members; // indices into split, sorted by azimuth
    };

    void add_ring_weights (const Ring& ring, double azimuth, double weight, Split_response& result) const;

    std::vector<double> azimuths;
    std::vector<Split_response> split;
    std::vector<Ring> rings; // sorted by elevation
};
} // namespace orvn::hrir
