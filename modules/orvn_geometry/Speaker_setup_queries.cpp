/*
 * Answers questions about a speaker setup without changing it: how many outputs it needs, how it
 * is played and how source space maps onto its room. The number of distinct output channels
 * decides whether HRTF playback is binaural, and that in turn selects the played render method and
 * the shape of the matrix. For playback on speakers, centre and scale both come from the bounding
 * box of the same filtered positions. The default setup is built here as well.
 */
#include "Speaker_setup_queries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <glm/common.hpp>

namespace zk::orvane::model
{
namespace
{
    constexpr double crossover_frequency = 80.0;
    constexpr float binaural_room_scale = 10.0f;

    // Places the speaker on the x axis at ear height with unit gain.
    Speaker make_speaker (const std::string& name, double x, int output_channel)
    {
        Position position;
        position.__set_x (x);
        position.__set_y (0.0);
        position.__set_z (0.0);
        Speaker speaker;
        speaker.__set_name (name);
        speaker.__set_position (position);
        speaker.__set_gain (1.0);
        speaker.__set_output_channel (output_channel);
        speaker.__set_extrude_to_bottom (false);
        return speaker;
    }

    bool finite (const Position& p)
    {
        return std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.z);
    }

    // Positions of the SPEAKER and SUB groups. A non-finite position (refused by
    // setup validation) is left out rather than spread into every result.
    std::vector<Position> room_positions (const Speaker_setup& setup)
    {
        std::vector<Position> positions;
        // DIRECT is left out, so its speakers affect neither centre nor scale. The checked at() is
        // what throws when a group is absent.
        for (const auto type : {Speaker_type::SPEAKER, Speaker_type::SUB})
            for (const auto& speaker : setup.groups.at (static_cast<std::size_t> (type)).speakers)
                if (finite (speaker.position))
                    positions.push_back (speaker.position);
        return positions;
    }

    struct Bounds
    {
        glm::dvec3 lowest{0.0};
        glm::dvec3 highest{0.0};
    };

    // Bounds of the positions; all zero when there are none.
    Bounds bounds_of (const std::vector<Position>& positions)
    {
        // Without this return the seed values below would come back as bounds.
        if (positions.empty())
            return {};
        Bounds b{glm::dvec3 (std::numeric_limits<double>::max()), glm::dvec3 (-std::numeric_limits<double>::max())};
        for (const auto& p : positions)
        {
            const glm::dvec3 v (p.x, p.y, p.z);
            b.lowest = glm::min (b.lowest, v);
            b.highest = glm::max (b.highest, v);
        }
        return b;
    }
} // namespace

bool renders_binaurally (const Speaker_setup& setup)
{
    // Channels of all groups count, so adding a subwoofer on a third output to a stereo HRTF setup
    // ends binaural playback.
    return setup.render_method == Render_method::HRTF && get_required_channel_count (setup) == 2;
}

Render_method::type played_render_method (const Speaker_setup& setup)
{
    if (setup.render_method == Render_method::HRTF && !renders_binaurally (setup))
        return Render_method::BCAP;
    return setup.render_method;
}

Speaker_setup get_default_speaker_setup()
{
    Speaker_setup setup;
    auto& speakers = setup.groups.at (static_cast<std::size_t> (Speaker_type::SPEAKER));
    speakers.speakers.push_back (make_speaker ("Left", -1.0, 0));
    speakers.speakers.push_back (make_speaker ("Right", 1.0, 1));
    // Both groups get the same frequency, so that the speakers' band and the subwoofers' band meet
    // there.
    speakers.__set_highcut_frequency (crossover_frequency);
    setup.groups.at (static_cast<std::size_t> (Speaker_type::SUB)).__set_lowcut_frequency (crossover_frequency);
    return setup;
}

std::size_t get_required_channel_count (const Speaker_setup& setup)
{
    // The set merges shared channels: outputs 0, 1, 1 and 2 give 3.
    std::set<int> channels;
    for (const auto& group : setup.groups)
        for (const auto& speaker : group.speakers)
            channels.insert (speaker.output_channel);
    return channels.size();
}

Position get_center (const Speaker_setup& setup)
{
    const auto b = bounds_of (room_positions (setup));
    Position centre;
    centre.__set_x ((b.lowest.x + b.highest.x) / 2.0);
    centre.__set_y ((b.lowest.y + b.highest.y) / 2.0);
    centre.__set_z ((b.lowest.z + b.highest.z) / 2.0);
    return centre;
}

Matrix44f get_source_space_to_room_space_matrix (const Speaker_setup& setup)
{
    // Returns before the positions are read, so the speaker layout has no influence on the
    // binaural scale.
    if (renders_binaurally (setup))
        return math::make_scale_translation (Vec3f (binaural_room_scale), Vec3f (0.0f));

    const auto b = bounds_of (room_positions (setup));
    const glm::dvec3 extent = glm::abs (b.highest - b.lowest);
    // The height of the highest speaker above ear height, not half the y extent.
    const double top = b.highest.y;
    // The lower limit of 1 keeps a single speaker, whose extents are zero, from collapsing the
    // space. With x from -3 to 3, z from -2 to 4 and the highest speaker at 2.5, the scale is max
    // (3, 2.5, 3) = 3. A negative top never wins, since the extents are not negative.
    const float scale = std::max (static_cast<float> (std::max ({extent.x / 2.0, top, extent.z / 2.0})), 1.0f);
    const auto centre = get_center (setup);
    // The y translation stays 0 even where get_center reports another height.
    return math::make_scale_translation (Vec3f (scale),
                                         Vec3f (static_cast<float> (centre.x), 0.0f, static_cast<float> (centre.z)));
}
} // namespace zk::orvane::model
