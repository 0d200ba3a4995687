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
    const auto size = static_cast<std::size_t> (std::ceil (longest)) + static_cast<std::size_t> (std::max (max_block, 1)) + 2;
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
    const double size = static_cast<double> (ring.size());
    const int block_start = (write_position - last_block_size + static_cast<int> (ring.size())) % static_cast<int> (ring.size());
    const double slope = count > 0 ? (to - from) / count : 0.0;
    for (int i = 0; i < count; ++i)
    {
        double position = block_start + i - (from + slope * i);
        if (position < 0.0)
            position += size;
        else if (position >= size)
            position -= size;
        const auto index = std::min (static_cast<std::size_t> (position), ring.size() - 1);
        const double fraction = position - static_cast<double> (index);
        const std::size_t next = index + 1 < ring.size() ? index + 1 : 0;
        // Between the samples n - ceil(d) and n - floor(d) for sample n and delay d.
        output[i] = static_cast<float> (ring[index] + fraction * (ring[next] - ring[index]));
    }
}
} // namespace zk
