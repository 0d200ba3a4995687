#pragma once

#include <vector>

namespace zk
{
// The recent input of one source with reads at fractional delays (linear interpolation),
// so that both ears read one history at their own delays. Its capacity is fixed when it
// is made; nothing allocates afterwards.
class Fractional_delay_line
{
public:
    // Room for delays up to max_delay samples with blocks of up to max_block samples.
    Fractional_delay_line (double max_delay, int max_block);

    // Appends a block of input (at most max_block samples).
    void write (const float* input, int count);

    // Reads the block written last: output i is the input delayed by a delay that moves
    // linearly from `from` (at i = 0) towards `to` (reached after the block). Delays are
    // clamped to 0 .. max_delay; non-finite ones count as 0.
    void read (float* output, int count, double from, double to) const;

    double max_delay() const { return longest; }

private:
    void read_constant (float* output, int count, double position) const;
    void read_ramp (float* output, int count, double position, double step) const;
    void read_wrapping (float* output, int count, double position, double step) const;

    // The ring is followed by a mirror of its first `mirrored` samples, so that reads that
    // run past its end stay in one contiguous array.
    std::vector<float> ring;
    int size = 0;
    int mirrored = 0;
    int write_position = 0; // where the next block starts
    int last_block_size = 0;
    double longest;
};
} // namespace zk
