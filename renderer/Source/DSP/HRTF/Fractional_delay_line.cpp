#include "Fractional_delay_line.h"

#include <algorithm>
#include <cmath>

namespace zk
{
Fractional_delay_line::Fractional_delay_line (double max_delay, int max_block)
    : longest (std::isfinite (max_delay) ? std::max (max_delay, 0.0) : 0.0)
{
    const int block = std::max (max_block, 1);
    // The oldest read of a block reaches max_delay + 1 samples behind its first sample,
    // which must not have been overwritten by the block itself.
    size = static_cast<int> (std::ceil (longest)) + block + 2;
    // Reads whose position moves up to two samples per sample fit in the mirror.
    mirrored = std::min (2 * block + 2, size);
    ring.assign (static_cast<std::size_t> (size + mirrored), 0.0f);
}

void Fractional_delay_line::write (const float* input, int count)
{
    count = std::clamp (count, 0, size);
    const int first = std::min (count, size - write_position);
    float* samples = ring.data();
    std::copy (input, input + first, samples + write_position);
    std::copy (input + first, input + count, samples);
    // Keep the mirror behind the ring's end equal to the ring's start.
    auto mirror = [this, samples] (int from, int to)
    {
        to = std::min (to, mirrored);
        if (from < to)
            std::copy (samples + from, samples + to, samples + size + from);
    };
    mirror (write_position, write_position + first);
    mirror (0, count - first);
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
    const int block_start = (write_position - last_block_size + size) % size;
    double position = block_start - from;
    if (position < 0.0)
        position += size;
    // The read position moves by 1 - slope per sample: a straight line through the ring.
    const double step = 1.0 - (to - from) / count;
    if (from == to && count < mirrored)
        read_constant (output, count, position);
    else if (step > 0.0 && step * count <= mirrored - 2)
        read_ramp (output, count, position, step);
    else
        read_wrapping (output, count, position, step);
}

void Fractional_delay_line::read_constant (float* output, int count, double position) const
{
    // One fraction for the whole block: a straight run of interpolations the compiler vectorises.
    const auto index = std::min (static_cast<int> (position), size - 1);
    const auto fraction = static_cast<float> (position - index);
    const float* samples = ring.data() + index;
    for (int i = 0; i < count; ++i)
        output[i] = samples[i] + fraction * (samples[i + 1] - samples[i]);
}

void Fractional_delay_line::read_ramp (float* output, int count, double position, double step) const
{
    // Sample i reads at position + i * step, which the mirror keeps inside one array: no
    // checks for the ring's end, and each position is worked out on its own, so the compiler
    // can compute them several at a time.
    const auto index = std::min (static_cast<int> (position), size - 1);
    const double start = position - index;
    const float* samples = ring.data() + index;
    for (int i = 0; i < count; ++i)
    {
        const double offset = start + static_cast<double> (i) * step;
        const auto whole = static_cast<int> (offset);
        const auto fraction = static_cast<float> (offset - whole);
        output[i] = samples[whole] + fraction * (samples[whole + 1] - samples[whole]);
    }
}

void Fractional_delay_line::read_wrapping (float* output, int count, double position, double step) const
{
    // Fast or backwards-moving reads: one sample at a time, wrapping round the ring's end.
    const float* samples = ring.data();
    for (int i = 0; i < count; ++i)
    {
        const auto index = std::min (static_cast<int> (position), size - 1);
        const auto fraction = static_cast<float> (position - index);
        output[i] = samples[index] + fraction * (samples[index + 1] - samples[index]);
        position += step;
        if (position >= size)
            position -= size;
        else if (position < 0.0)
            position += size;
    }
}
} // namespace zk
