#pragma once

#include <string>
#include <vector>

#include <gen-cpp/orvane_types.h>

namespace zk::orvane::model
{
// The values of a setup that no stage of the renderer can work with: a position,
// gain, crossover frequency or distance-compensation factor that is not a finite
// number, or an output channel other than -1 (none) or 0 ... max_output_channel
// (a channel number from a file must not make the device setup allocate a huge
// channel mask). One "ERROR: ...\n" line per problem, naming the speaker or group; empty
// when the setup is usable. A setup with any such line is refused wherever setups
// are accepted (setup panel, loading, restoring), since it would make the speaker
// sort, the source-to-room matrix and the mixers produce garbage.
// The highest output channel a speaker may use.
constexpr int max_output_channel = 1023;

std::vector<std::string> find_invalid_setup_values (const Speaker_setup& setup);
} // namespace zk::orvane::model
