#pragma once

#include <vector>

#include <gen-cpp/orvane_types.h>

// More outputs than any device offers.
inline constexpr unsigned max_mapped_outputs = 1024;

// The k-th distinct speaker output channel (ascending) plays on device output k.
// Entry v of the map is the device output of speaker channel v, 0xFFFFFFFF where no
// speaker uses v. Negative speaker channels are left out, and so is every channel past
// the device's outputs: the map's size follows the device, never a number from a file.
std::vector<unsigned> make_output_channel_map (const zk::orvane::model::Speaker_setup& setup,
                                               unsigned device_outputs = max_mapped_outputs);

// The device output of a speaker channel; 0xFFFFFFFF when the map has none.
unsigned map_output_channel (const std::vector<unsigned>& map, int speaker_channel);
