#pragma once

#include <cstddef>

#include "orvn_math/Channel_lanes.h"

namespace AnalogEQ
{
// The main chains of up to W cascades of one filter model, each over its own channel, run side
// by side: one channel per vector lane, the bands in series within the lane, each band with the
// arithmetic of its tick_lane. Every channel gets what the cascade's own tick would give it.
template <typename Cascade, int W>
[[gnu::always_inline]] inline void
tick_side_by_side (Cascade* const* cascades, float* const* channels, int count, int numSamples) noexcept
{
    using Model = decltype (cascades[0]->model);
    using V = zk::lanes::Floats<W>;
    constexpr std::size_t bands = Cascade::numBands;
    constexpr std::size_t numCoefficients = Model::numCoefficients;
    constexpr std::size_t numStates = Model::numStates;

    // Lanes without a channel keep zero coefficients: they compute silence.
    V c[bands][numCoefficients]{};
    V s[bands][numStates]{};
    for (int lane = 0; lane < count; ++lane)
        for (std::size_t b = 0; b < bands; ++b)
        {
            const auto coefficients = cascades[lane]->model.coefficients (b);
            const auto state = cascades[lane]->model.state (b);
            for (std::size_t k = 0; k < numCoefficients; ++k)
                c[b][k][lane] = coefficients[k];
            for (std::size_t k = 0; k < numStates; ++k)
                s[b][k][lane] = state[k];
        }

    zk::lanes::for_each_sample<W> (
        channels, count, numSamples, [&](V & x) __attribute__ ((always_inline)) {
            for (std::size_t b = 0; b < bands; ++b)
                Model::template tick_wide<V> (c[b], s[b], x);
        });

    for (int lane = 0; lane < count; ++lane)
        for (std::size_t b = 0; b < bands; ++b)
        {
            std::array<float, numStates> state;
            for (std::size_t k = 0; k < numStates; ++k)
                state[k] = s[b][k][lane];
            cascades[lane]->model.set_state (b, state);
        }
}

// Up to four cascades, with the instructions every x86-64 processor has.
template <typename Cascade>
void tick_side_by_side_baseline (Cascade* const* cascades, float* const* channels, int count, int numSamples) noexcept
{
    tick_side_by_side<Cascade, 4> (cascades, channels, count, numSamples);
}

// Up to eight cascades; only where zk::lanes::avx2_available.
template <typename Cascade>
__attribute__ ((target ("avx2"))) void
tick_side_by_side_avx2 (Cascade* const* cascades, float* const* channels, int count, int numSamples) noexcept
{
    tick_side_by_side<Cascade, 8> (cascades, channels, count, numSamples);
}
} // namespace AnalogEQ
