#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

namespace program_bench
{
using Clock = std::chrono::steady_clock;

// Every tick moves every source to its own x: the middle of one 16-bit step of the
// link's compact position, so that OSC's float32 and the link's quantised value both
// land in the step, and the tick can be read back from any position seen.
constexpr int first_code = 1000;

inline double position_of (int code)
{
    return (code + 0.5 + 32768.0) * 2.0 / 65535.0 - 1.0;
}

// The code of a position as sent (the middle of its step), or as the link decodes it (the
// step's start), carried exactly or as a float32 that may fall just below the start.
inline int code_of (double position)
{
    return int (std::floor ((position + 1.0) * 65535.0 * 0.5 - 32768.0 + 0.25));
}

// When each (tick, source) move was sent; written by the sender before it sends.
class Send_times
{
public:
    Send_times (int ticks, int sources) : sources (sources), times (std::size_t (ticks) * std::size_t (sources)) {}
    Clock::time_point& at (int tick, int source) { return times[std::size_t (tick * sources + source)]; }

private:
    int sources;
    std::vector<Clock::time_point> times;
};
} // namespace program_bench
