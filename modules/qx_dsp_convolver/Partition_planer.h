#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace qx::dsp
{
// Chooses how a convolver cuts an impulse response into partitions of power-of-two
// multiples of the block size, minimising the estimated processing time per block: a
// shortest path through the states (block position, last partition size).
class Partition_planer
{
public:
    struct Plan_block
    {
        int count = 0; // consecutive partitions of this size
        int size = 0;  // partition size in blocks
    };

    struct Plan
    {
        std::vector<Plan_block> blocks; // sizes strictly increasing, the first run has size 1
        double cost = 0.0;              // estimated milliseconds per block
        size_t length = 0;              // samples covered, never less than the response
        size_t block_size = 0;
    };

    // Milliseconds of one operation of a given size: a forward transform step, a complex
    // multiply-add over that many elements, a real multiply-add over that many samples.
    struct Costs
    {
        std::function<double (size_t)> fft;
        std::function<double (size_t)> complex_multiply_add;
        std::function<double (size_t)> multiply_add;
    };

    // Costs measured on this machine for the FFT processor the convolver uses.
    static Costs measured_costs();

    static Plan plan (size_t ir_length, size_t block_size);
    static Plan plan (size_t ir_length, size_t block_size, const Costs& costs);
};
} // namespace qx::dsp
