/*
 * Builds speaker lists for tests and benchmarks. The named layouts are tables of rings handed to
 * from_rings, which passes each azimuth to speaker_towards for conversion into coordinates, and
 * speaker_at fills the Thrift object. Output channels count up from 0 in list order, so reordering
 * a table renumbers its speakers.
 */
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gen-cpp/orvane_types.h>

// Loudspeaker layouts as studios set them up, for tests and benchmarks. Room
// space: x to the right, y up (0 at ear height), front is -z. Angles in degrees,
// azimuth positive to the right.
namespace standard_layouts
{
using zk::orvane::model::Speaker;

// The generated setters also mark optional Thrift fields as present, which a plain assignment
// would not do.
inline Speaker speaker_at (const std::string& name, double x, double y, double z, int output_channel)
{
    Speaker s;
    s.__set_name (name);
    zk::orvane::model::Position p;
    p.__set_x (x);
    p.__set_y (y);
    p.__set_z (z);
    s.__set_position (p);
    s.__set_gain (1.0);
    s.__set_output_channel (output_channel);
    return s;
}

// At radius 2, azimuth 0 gives (0, 0, -2) and azimuth 90 gives (2, 0, 0), up to rounding. Names
// count from 1, so channel 0 becomes S1.
inline Speaker speaker_towards (double azimuth, double elevation, double radius, int output_channel)
{
    constexpr double degrees = 3.14159265358979323846 / 180.0;
    const double a = azimuth * degrees;
    const double e = elevation * degrees;
    std::string name ("S");
    name += std::to_string (output_channel + 1);
    return speaker_at (name,
                       radius * std::sin (a) * std::cos (e),
                       radius * std::sin (e),
                       -radius * std::cos (a) * std::cos (e),
                       output_channel);
}

struct Ring
{
    double elevation;
    std::vector<double> azimuths;
};

// The list size before each insertion serves as the channel, so numbering runs on across rings: in
// the 7.1.4 layout the first raised speaker gets channel 7.
inline std::vector<Speaker> from_rings (const std::vector<Ring>& rings, double radius = 2.0)
{
    std::vector<Speaker> speakers;
    for (const auto& ring : rings)
        for (const auto azimuth : ring.azimuths)
            speakers.push_back (speaker_towards (azimuth, ring.elevation, radius, static_cast<int> (speakers.size())));
    return speakers;
}

// The full circle is not repeated at the end: 8 with offset 22.5 runs from 22.5 to 337.5. A count
// of 0 gives an empty list.
inline std::vector<double> evenly_spaced (int count, double offset = 0.0)
{
    std::vector<double> azimuths;
    for (int i = 0; i < count; ++i)
        azimuths.push_back (offset + 360.0 * i / count);
    return azimuths;
}

inline std::vector<Speaker> stereo()
{
    return from_rings ({{0.0, {-30.0, 30.0}}});
}
inline std::vector<Speaker> ring_5_0()
{
    return from_rings ({{0.0, {0.0, -30.0, 30.0, -110.0, 110.0}}});
}
inline std::vector<Speaker> ring_8()
{
    return from_rings ({{0.0, evenly_spaced (8)}});
}
inline std::vector<Speaker> layout_7_1_4()
{
    return from_rings ({{0.0, {0.0, -30.0, 30.0, -90.0, 90.0, -135.0, 135.0}}, {45.0, {-45.0, 45.0, -135.0, 135.0}}});
}
inline std::vector<Speaker> dome_24()
{
    // 12 + 8 + 3 + 1 speakers; the single one at elevation 90 is straight overhead, where azimuth
    // has no effect.
    return from_rings (
        {{0.0, evenly_spaced (12)}, {35.0, evenly_spaced (8, 22.5)}, {65.0, evenly_spaced (3, 60.0)}, {90.0, {0.0}}});
}
inline std::vector<Speaker> dome_64()
{
    // 24 + 20 + 12 + 7 + 1 speakers, on a radius of 3 instead of the default 2.
    return from_rings ({{0.0, evenly_spaced (24)},
                        {25.0, evenly_spaced (20, 9.0)},
                        {50.0, evenly_spaced (12, 15.0)},
                        {75.0, evenly_spaced (7, 25.0)},
                        {90.0, {0.0}}},
                       3.0);
}
} // namespace standard_layouts
