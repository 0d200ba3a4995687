#pragma once

#include <vector>

#include <gen-cpp/orvane_types.h>

// The k-th distinct speaker output channel (ascending) plays on device output k.
// Entry v of the map is the device output of speaker channel v, 0xFFFFFFFF where no
// speaker uses v. Negative speaker channels are left out.
std::vector<unsigned> make_output_channel_map (const zk::orvane::model::Speaker_setup& setup);

// The device output of a speaker channel; 0xFFFFFFFF when the map has none.
unsigned map_output_channel (const std::vector<unsigned>& map, int speaker_channel);
