#include "Fractional_delay_line.h"

#include <algorithm>
#include <cmath>

namespace zk
{
Fractional_delay_line::Fractional_delay_line (double max_delay, int max_block)
    : longest (std::isfinite (max_delay) ? std::max (max_delay, 0.0) : 0.0)
{
    // The oldest read of a block reaches max_delay + 1 samples behind its first sample,
    // which must not have been overwritten by the block itself.
    const auto size =
        static_cast<std::size_t> (std::ceil (longest)) + static_cast<std::size_t> (std::max (max_block, 1)) + 2;
    ring.assign (size, 0.0f);
}

void Fractional_delay_line::write (const float* input, int count)
{
    const int size = static_cast<int> (ring.size());
    count = std::clamp (count, 0, size);
    const int first = std::min (count, size - write_position);
    std::copy (input, input + first, ring.begin() + write_position);
    std::copy (input + first, input + count, ring.begin());
    write_position = (write_position + count) % size;
    last_block_size = count;
}

void Fractional_delay_line::read (float* output, int count, double from, double to) const
{
    auto clamp_delay = [this] (double delay) { return std::isfinite (delay) ? std::clamp (delay, 0.0, longest) : 0.0; };
    from = clamp_delay (from);
    to = clamp_delay (to);
    count = std::min (count, last_block_size);
    if (count <= 0)
        return;
    const int size = static_cast<int> (ring.size());
    const int block_start = (write_position - last_block_size + size) % size;
    const double slope = (to - from) / count;
    // The read position moves by 1 - slope per sample: a straight line through the ring.
    const double step = 1.0 - slope;
    double position = block_start - from;
    if (position < 0.0)
        position += size;
    const float* samples = ring.data();
    int i = 0;
    while (i < count)
    {
        // As many samples as stay clear of the ring's end (and its wrap) in one run.
        int run = 0;
        if (step > 0.0)
        {
            const double room = (static_cast<double> (size - 1) - position) / step;
            run = room >= static_cast<double> (count - i) ? count - i : (room >= 1.0 ? static_cast<int> (room) : 0);
        }
        for (const int end = i + run; i < end; ++i, position += step)
        {
            const auto index = static_cast<int> (position);
            const auto fraction = static_cast<float> (position - index);
            output[i] = samples[index] + fraction * (samples[index + 1] - samples[index]);
        }
        if (i >= count)
            break;
        // Between samples n - ceil(d) and n - floor(d), wrapping round the ring's end.
        if (position >= size)
            position -= size;
        else if (position < 0.0)
            position += size;
        const auto index = std::min (static_cast<int> (position), size - 1);
        const auto fraction = static_cast<float> (position - index);
        const float next = samples[index + 1 < size ? index + 1 : 0];
        output[i] = samples[index] + fraction * (next - samples[index]);
        ++i;
        position += step;
        if (position >= size)
            position -= size;
        else if (position < 0.0)
            position += size;
    }
}
} // namespace zk
