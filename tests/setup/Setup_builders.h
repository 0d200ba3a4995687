#pragma once

#include <string>
#include <vector>

#include <gen-cpp/orvane_types.h>

namespace setup_test
{
namespace model = zk::orvane::model;

inline model::Speaker speaker (const std::string& name, int channel, double x, double y, double z, double gain = 1.0)
{
    model::Speaker made;
    made.__set_name (name);
    model::Position position;
    position.__set_x (x);
    position.__set_y (y);
    position.__set_z (z);
    made.__set_position (position);
    made.__set_gain (gain);
    made.__set_output_channel (channel);
    return made;
}

// A setup of three groups, rendered to loudspeakers, with an 80 Hz crossover.
inline model::Speaker_setup setup_of (const std::vector<model::Speaker>& speakers,
                                      const std::vector<model::Speaker>& woofers = {},
                                      const std::vector<model::Speaker>& direct = {})
{
    model::Speaker_setup setup;
    setup.groups.resize (3);
    setup.render_method = model::Render_method::BCAP;
    setup.groups[0].speakers = speakers;
    setup.groups[1].speakers = woofers;
    setup.groups[2].speakers = direct;
    setup.groups[0].highcut_frequency = 80.0;
    setup.groups[1].lowcut_frequency = 80.0;
    return setup;
}

// Four speakers around and above the listener, two of them higher: triangulates, not flat,
// listener above the ground.
inline model::Speaker_setup four_speakers()
{
    return setup_of ({speaker ("FL", 0, -1.0, 1.0, -1.0),
                      speaker ("FR", 1, 1.0, 2.0, -1.0),
                      speaker ("RL", 2, -1.0, 2.0, 1.0),
                      speaker ("RR", 3, 1.0, 1.0, 1.0)});
}
} // namespace setup_test
