#include "Fractional_delay_line.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "orvn_math/Channel_lanes.h"

namespace zk
{
namespace
{
    // Lane i of the result is window[at[i]] of the sixteen samples low_window, high_window.
    __attribute__ ((target ("avx2"))) inline __m256 pick (__m256 low_window, __m256 high_window, __m256i at)
    {
        const __m256 from_low = _mm256_permutevar8x32_ps (low_window, at);
        const __m256 from_high = _mm256_permutevar8x32_ps (high_window, at);
        const __m256 in_high = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (at, _mm256_set1_epi32 (7)));
        return _mm256_blendv_ps (from_low, from_high, in_high);
    }

    // The ramped read eight samples at a time, each lane doing the scalar arithmetic of its
    // sample (no fused multiply-add in this target), so the result is the same to the bit.
    // Every moving source takes this way in every block, for both ears. Eight samples of a
    // delay that moves by less than two samples a sample come from sixteen neighbours, which
    // two loads bring in. Reads nothing at or beyond samples[readable]. Returns how many
    // samples it wrote; the caller does the rest.
    __attribute__ ((target ("avx2"))) int
    read_ramp_avx2 (float* output, int count, const float* samples, int readable, double start, double step)
    {
        const __m256d starts = _mm256_set1_pd (start);
        const __m256d steps = _mm256_set1_pd (step);
        const __m128i lanes = _mm_setr_epi32 (0, 1, 2, 3);
        const __m128i four = _mm_set1_epi32 (4);
        const __m256i one = _mm256_set1_epi32 (1);
        int i = 0;
        for (; i + 8 <= count; i += 8)
        {
            // Sample indices are exact in double, as in the scalar conversion.
            const __m128i low_indices = _mm_add_epi32 (_mm_set1_epi32 (i), lanes);
            const __m256d low_offsets = _mm256_add_pd (starts, _mm256_mul_pd (_mm256_cvtepi32_pd (low_indices), steps));
            const __m256d high_offsets =
                _mm256_add_pd (starts, _mm256_mul_pd (_mm256_cvtepi32_pd (_mm_add_epi32 (low_indices, four)), steps));
            const __m128i low_wholes = _mm256_cvttpd_epi32 (low_offsets);
            const __m128i high_wholes = _mm256_cvttpd_epi32 (high_offsets);
            const __m256 fractions =
                _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_sub_pd (high_offsets, _mm256_cvtepi32_pd (high_wholes))),
                                 _mm256_cvtpd_ps (_mm256_sub_pd (low_offsets, _mm256_cvtepi32_pd (low_wholes))));
            const __m256i wholes = _mm256_set_m128i (high_wholes, low_wholes);
            // The positions only grow: the first is the lowest, the last the highest.
            const int first = _mm_cvtsi128_si32 (low_wholes);
            const int last = _mm_extract_epi32 (high_wholes, 3);
            // A delay moving by two samples a sample or more, or the ring's last samples: the
            // caller reads the rest one at a time.
            if (last - first > 14 || first + 16 > readable)
                break;
            const __m256 low_window = _mm256_loadu_ps (samples + first);
            const __m256 high_window = _mm256_loadu_ps (samples + first + 8);
            const __m256i at = _mm256_sub_epi32 (wholes, _mm256_set1_epi32 (first));
            const __m256 here = pick (low_window, high_window, at);
            const __m256 next = pick (low_window, high_window, _mm256_add_epi32 (at, one));
            _mm256_storeu_ps (output + i, _mm256_add_ps (here, _mm256_mul_ps (fractions, _mm256_sub_ps (next, here))));
        }
        return i;
    }
} // namespace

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
    const int readable = static_cast<int> (ring.size()) - index;
    const int done = zk::lanes::use_avx2() ? read_ramp_avx2 (output, count, samples, readable, start, step) : 0;
    for (int i = done; i < count; ++i)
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
