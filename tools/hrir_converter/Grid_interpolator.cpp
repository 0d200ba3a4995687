/*
 * Splits every measurement once into magnitudes and onsets, groups the results into rings of equal
 * elevation, and answers queries as weighted averages of up to four of them. A query picks the
 * rings around the elevation, and each ring shares its weight between the neighbours around the
 * azimuth. The transform is used only during construction, so later queries do not touch its
 * buffer.
 */
#include "Grid_interpolator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvn::hrir
{
Grid_interpolator::Grid_interpolator (const Measured_set& set, Minimum_phase& transform)
{
    for (const auto& measurement : set.measurements)
    {
        Split_response response;
        response.magnitude[0] = transform.magnitude (measurement.left);
        response.magnitude[1] = transform.magnitude (measurement.right);
        response.onset[0] = transform.onset_delay (measurement.left);
        response.onset[1] = transform.onset_delay (measurement.right);
        // split and azimuths grow together, so one index addresses the same measurement in both.
        split.push_back (std::move (response));
        azimuths.push_back (measurement.azimuth);

        const std::size_t index = split.size() - 1;
        auto ring =
            std::find_if (rings.begin(),
                          rings.end(),
                          [&] (const Ring& r) { return std::abs (r.elevation - measurement.elevation) < 1.0e-6; });
        if (ring == rings.end())
            rings.push_back ({measurement.elevation, {index}});
        else
            ring->members.push_back (index);
    }
    if (rings.empty())
        throw std::runtime_error ("no measurements");
    // Sorting the rings and their members leaves split as it is, so the stored indices stay valid.
    // The neighbour searches below rely on both orders.
    std::sort (rings.begin(), rings.end(), [] (const Ring& a, const Ring& b) { return a.elevation < b.elevation; });
    for (auto& ring : rings)
        std::sort (ring.members.begin(),
                   ring.members.end(),
                   [this] (std::size_t a, std::size_t b) { return azimuths[a] < azimuths[b]; });
}

// Adds to the result rather than replacing it, so the caller must start from zeros and pass ring
// weights that sum to 1. Members must be sorted by azimuth.
void Grid_interpolator::add_ring_weights (const Ring& ring, double azimuth, double weight, Split_response& result) const
{
    if (weight <= 0.0)
        return;
    auto add = [&] (std::size_t index, double w)
    {
        if (w <= 0.0)
            return;
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& source = split[index].magnitude[static_cast<std::size_t> (ear)];
            auto& target = result.magnitude[static_cast<std::size_t> (ear)];
            for (std::size_t k = 0; k < target.size(); ++k)
                target[k] += w * source[k];
            result.onset[static_cast<std::size_t> (ear)] += w * split[index].onset[static_cast<std::size_t> (ear)];
        }
    };
    const auto& members = ring.members;
    // A ring with a single member, such as a pole, gives the same response for every azimuth.
    if (members.size() == 1)
    {
        add (members[0], weight);
        return;
    }
    // The first member at or after the azimuth, wrapping round.
    std::size_t after = 0;
    while (after < members.size() && azimuths[members[after]] < azimuth - 1.0e-9)
        ++after;
    // Past the last member the search wraps to the first. With members at -170 and 170 and azimuth
    // 175, after is -170 and before is 170.
    after %= members.size();
    const std::size_t before = (after + members.size() - 1) % members.size();
    double from = azimuths[members[before]], to = azimuths[members[after]];
    if (std::abs (to - azimuth) < 1.0e-9)
    {
        add (members[after], weight);
        return;
    }
    double position = azimuth;
    // In that example to becomes 190 and t is 5 / 20 = 0.25. Azimuth -175 has the same neighbours,
    // is moved to 185 and gets t = 0.75. Azimuth -180 also finds a member stored at 180: it is
    // moved to 180, t is 0 and that member takes the whole weight.
    if (to <= from)
        to += 360.0; // the gap crosses +-180
    if (position < from)
        position += 360.0;
    const double t = (position - from) / (to - from);
    add (members[before], weight * (1.0 - t));
    add (members[after], weight * t);
}

Split_response Grid_interpolator::at (double azimuth, double elevation) const
{
    Split_response result;
    // Every magnitude came from the same transform, so one bin count fits all. The constructor
    // refuses an empty set, so front() exists.
    const std::size_t bins = split.front().magnitude[0].size();
    result.magnitude[0].assign (bins, 0.0);
    result.magnitude[1].assign (bins, 0.0);
    result.onset = {0.0, 0.0};

    const double clamped = std::clamp (elevation, rings.front().elevation, rings.back().elevation);
    std::size_t upper = 0;
    while (upper + 1 < rings.size() && rings[upper].elevation < clamped - 1.0e-9)
        ++upper;
    // One ring is enough at or below the lowest ring, or when the elevation lies on a ring. This
    // also keeps upper - 1 from running below zero.
    if (upper == 0 || std::abs (rings[upper].elevation - clamped) < 1.0e-9)
    {
        add_ring_weights (rings[upper], azimuth, 1.0, result);
        return result;
    }
    const Ring& lower = rings[upper - 1];
    // For rings at 10 and 20 degrees and an elevation of 15, both get a weight of 0.5.
    const double t = (clamped - lower.elevation) / (rings[upper].elevation - lower.elevation);
    add_ring_weights (lower, azimuth, 1.0 - t, result);
    add_ring_weights (rings[upper], azimuth, t, result);
    return result;
}
} // namespace orvn::hrir
