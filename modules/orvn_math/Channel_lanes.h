#pragma once

#include <atomic>
#include <cstring>

// Running one recursive filter per channel with the channels side by side, one per vector
// lane: a lane does exactly the scalar arithmetic of its channel, so results are the same to
// the bit, while a vector operation advances four (SSE2) or eight (AVX2) channels at once.
// One binary runs everywhere: the wide path is chosen at run time, where the processor has it.
namespace zk::lanes
{
template <int W> struct Vector_of;
template <> struct Vector_of<4>
{
    using type = float __attribute__ ((vector_size (16)));
};
template <> struct Vector_of<8>
{
    using type = float __attribute__ ((vector_size (32)));
};
// W floats, one per lane.
template <int W> using Floats = typename Vector_of<W>::type;

// Whether the processor runs AVX2; read once at start-up.
inline const bool avx2_available = (__builtin_cpu_init(), __builtin_cpu_supports ("avx2") != 0);

// Tests set this to run the baseline path on a machine that has the wide one.
inline std::atomic<bool> baseline_only{false};

inline bool use_avx2() noexcept
{
    return avx2_available && !baseline_only.load (std::memory_order_relaxed);
}

// The widest group a caller ever hands to a side-by-side kernel.
constexpr int max_width = 8;

inline int width() noexcept
{
    return use_avx2() ? 8 : 4;
}

template <int W> [[gnu::always_inline]] inline void load (Floats<W>& v, const float* source) noexcept
{
    std::memcpy (&v, source, sizeof v);
}

template <int W> [[gnu::always_inline]] inline void store (float* destination, const Floats<W>& v) noexcept
{
    std::memcpy (destination, &v, sizeof v);
}

// A W x W tile turned over: on entry rows[c] holds W samples of channel c, on return rows[t]
// holds sample t of every channel (and back again when called twice).
template <int W> [[gnu::always_inline]] inline void transpose (Floats<W>* r) noexcept
{
    static_assert (W == 4 || W == 8);
    if constexpr (W == 4)
    {
        const auto t0 = __builtin_shufflevector (r[0], r[1], 0, 4, 1, 5);
        const auto t1 = __builtin_shufflevector (r[0], r[1], 2, 6, 3, 7);
        const auto t2 = __builtin_shufflevector (r[2], r[3], 0, 4, 1, 5);
        const auto t3 = __builtin_shufflevector (r[2], r[3], 2, 6, 3, 7);
        r[0] = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
        r[1] = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
        r[2] = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
        r[3] = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
    }
    else
    {
        Floats<8> t[8], u[8];
        for (int k = 0; k < 8; k += 2)
        {
            t[k] = __builtin_shufflevector (r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            t[k + 1] = __builtin_shufflevector (r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        for (int k = 0; k < 8; k += 4)
        {
            u[k] = __builtin_shufflevector (t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[k + 1] = __builtin_shufflevector (t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            u[k + 2] = __builtin_shufflevector (t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
            u[k + 3] = __builtin_shufflevector (t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
        }
        for (int k = 0; k < 4; ++k)
        {
            r[k] = __builtin_shufflevector (u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            r[k + 4] = __builtin_shufflevector (u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
}

// Runs step (Floats<W>&) over every sample of up to W channels in place, the channels side by
// side. Channels beyond count are lanes of silence whose results are dropped.
template <int W, typename Step>
[[gnu::always_inline]] inline void for_each_sample (float* const* channels, int count, int num_samples, Step&& step)
{
    Floats<W> rows[W];
    int i = 0;
    for (; i + W <= num_samples; i += W)
    {
        for (int c = 0; c < W; ++c)
        {
            if (c < count)
                load<W> (rows[c], channels[c] + i);
            else
                rows[c] = Floats<W>{};
        }
        transpose<W> (rows);
        for (int t = 0; t < W; ++t)
            step (rows[t]);
        transpose<W> (rows);
        for (int c = 0; c < count; ++c)
            store<W> (channels[c] + i, rows[c]);
    }
    // The last few samples, one lane vector each.
    for (; i < num_samples; ++i)
    {
        Floats<W> x{};
        for (int c = 0; c < count; ++c)
            x[c] = channels[c][i];
        step (x);
        for (int c = 0; c < count; ++c)
            channels[c][i] = x[c];
    }
}
} // namespace zk::lanes
