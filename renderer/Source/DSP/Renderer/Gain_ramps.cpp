#include "Gain_ramps.h"

#include <algorithm>

#include "DSP/Math/Channel_lanes.h"

namespace zk
{
namespace
{
    // out[i] += in[i] * (start + i * step): each gain is computed from the sample index
    // rather than accumulated, which keeps the loop free of a carried dependency so it
    // vectorises, and ends the ramp without drift. W samples per vector operation, the
    // same arithmetic in every lane as in the scalar tail.
    template <int W>
    [[gnu::always_inline]] inline void
    add_with_ramp (float* out, const float* in, int num_samples, float start_gain, float end_gain) noexcept
    {
        using V = zk::lanes::Floats<W>;
        int i = 0;
        if (start_gain == end_gain)
        {
            for (; i + W <= num_samples; i += W)
            {
                V o, x;
                zk::lanes::load<W> (o, out + i);
                zk::lanes::load<W> (x, in + i);
                zk::lanes::store<W> (out + i, o + x * start_gain);
            }
            for (; i < num_samples; ++i)
                out[i] += in[i] * start_gain;
            return;
        }
        const float step = (end_gain - start_gain) / static_cast<float> (num_samples);
        V index;
        for (int k = 0; k < W; ++k)
            index[k] = static_cast<float> (k);
        for (; i + W <= num_samples; i += W)
        {
            V o, x;
            zk::lanes::load<W> (o, out + i);
            zk::lanes::load<W> (x, in + i);
            // Whole numbers below 2^24: the sum is exact, as the scalar conversion is.
            const V position = index + static_cast<float> (i);
            zk::lanes::store<W> (out + i, o + x * (start_gain + step * position));
        }
        for (; i < num_samples; ++i)
            out[i] += in[i] * (start_gain + step * static_cast<float> (i));
    }

    struct Ramp_view
    {
        float* out;
        float start_gain, end_gain;
    };

    template <int W>
    [[gnu::always_inline]] inline void
    apply_all (const Ramp_view* ramps, int count, const float* input, int num_samples) noexcept
    {
        for (int r = 0; r < count; ++r)
            add_with_ramp<W> (ramps[r].out, input, num_samples, ramps[r].start_gain, ramps[r].end_gain);
    }

    void apply_baseline (const Ramp_view* ramps, int count, const float* input, int num_samples) noexcept
    {
        apply_all<4> (ramps, count, input, num_samples);
    }

    __attribute__ ((target ("avx2"))) void
    apply_avx2 (const Ramp_view* ramps, int count, const float* input, int num_samples) noexcept
    {
        apply_all<8> (ramps, count, input, num_samples);
    }
} // namespace

void Gain_ramps::add (unsigned channel, float start_gain, float end_gain) noexcept
{
    if (channel >= static_cast<unsigned> (num_channels))
        return;
    for (int i = 0; i < count; ++i)
    {
        if (ramps[static_cast<std::size_t> (i)].channel == channel)
        {
            ramps[static_cast<std::size_t> (i)].start_gain += start_gain;
            ramps[static_cast<std::size_t> (i)].end_gain += end_gain;
            return;
        }
    }
    if (count < max_ramps)
        ramps[static_cast<std::size_t> (count++)] = {channel, start_gain, end_gain};
}

void Gain_ramps::apply (const float* input, int num_samples, juce::AudioBuffer<float>& out) const noexcept
{
    num_samples = std::min (num_samples, out.getNumSamples());
    if (num_samples <= 0)
        return;
    std::array<Ramp_view, max_ramps> views;
    int used = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& ramp = ramps[static_cast<std::size_t> (i)];
        if (ramp.start_gain == 0.0f && ramp.end_gain == 0.0f)
            continue;
        views[static_cast<std::size_t> (used++)] = {
            out.getWritePointer (static_cast<int> (ramp.channel)), ramp.start_gain, ramp.end_gain};
    }
    if (zk::lanes::use_avx2())
        apply_avx2 (views.data(), used, input, num_samples);
    else
        apply_baseline (views.data(), used, input, num_samples);
}
} // namespace zk
