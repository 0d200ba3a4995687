#pragma once

#include <cstddef>

#include <gen-cpp/orvane_types.h>

#include "orvn_math/Matrix44f.h"

// Questions about a speaker setup. Its groups are indexed by Speaker_type
// (SPEAKER, SUB, DIRECT); positions are metres in room space, y up with 0 at ear
// height; source positions lie in [-1, 1] per axis.
namespace zk::orvane::model
{
// Two speakers, "Left" at (-1, 0, 0) on output 0 and "Right" at (1, 0, 0) on
// output 1, with an 80 Hz crossover between the SPEAKER and SUB groups; render
// method and HRTF settings keep their defaults.
Speaker_setup get_default_speaker_setup();

// The number of distinct output_channel values over the speakers of all groups,
// DIRECT included (shared channels count once, a negative value counts as a
// value): the number of device outputs the setup needs.
std::size_t get_required_channel_count (const Speaker_setup& setup);

// Whether the setup plays binaurally for headphones: render method HRTF on two
// channels. Any other setup, HRTF on more channels included, plays on its speakers.
bool renders_binaurally (const Speaker_setup& setup);

// The render method the setup plays with: HRTF where it cannot play binaurally is BCAP;
// any other method is its own.
Render_method::type played_render_method (const Speaker_setup& setup);

// The centre of the bounding box of the SPEAKER and SUB speakers with finite
// positions; (0, 0, 0) when there are none. Throws std::out_of_range when the
// setup has fewer than two groups.
Position get_center (const Speaker_setup& setup);

// Maps source space onto the room. Binaural playback (render method HRTF on two
// channels): a scale by 10. Otherwise a uniform scale s, the largest of half the
// x extent, the highest speaker's height and half the z extent (at least 1),
// around the horizontal centre of the speakers; the vertical centre stays at ear
// height. Only SPEAKER and SUB speakers with finite positions count. Throws
// std::out_of_range outside the binaural case when there are fewer than two groups.
Matrix44f get_source_space_to_room_space_matrix (const Speaker_setup& setup);
} // namespace zk::orvane::model
