#include "Gain_ramps.h"

#include <algorithm>

#include "orvn_math/Channel_lanes.h"

namespace zk
{
namespace
{
    struct Ramp_view
    {
        float* out;
        float start_gain, end_gain;
    };

    // out[i] += in[i] * (start + i * step) on every channel of the source: each gain is computed
    // from the sample index rather than accumulated, which keeps the loop free of a carried
    // dependency and ends the ramp without drift; a steady gain (start == end) is applied as it
    // is. One pass over the block reads each input vector once for all N channels; every channel
    // gets the same operations in the same order as on its own. W samples per vector operation,
    // the same arithmetic in every lane as in the scalar tail.
    template <int W, int N>
    [[gnu::always_inline]] inline void mix (const Ramp_view* ramps, const float* input, int num_samples) noexcept
    {
        using V = zk::lanes::Floats<W>;
        float* out[N];
        float start[N], step[N];
        bool steady[N];
        for (int r = 0; r < N; ++r)
        {
            out[r] = ramps[r].out;
            start[r] = ramps[r].start_gain;
            steady[r] = ramps[r].start_gain == ramps[r].end_gain;
            step[r] = steady[r] ? 0.0f : (ramps[r].end_gain - ramps[r].start_gain) / static_cast<float> (num_samples);
        }
        V index;
        for (int k = 0; k < W; ++k)
            index[k] = static_cast<float> (k);
        int i = 0;
        for (; i + W <= num_samples; i += W)
        {
            V x;
            zk::lanes::load<W> (x, input + i);
            // Whole numbers below 2^24: the sum is exact, as the scalar conversion is.
            const V position = index + static_cast<float> (i);
            for (int r = 0; r < N; ++r)
            {
                V o;
                zk::lanes::load<W> (o, out[r] + i);
                if (steady[r])
                    zk::lanes::store<W> (out[r] + i, o + x * start[r]);
                else
                    zk::lanes::store<W> (out[r] + i, o + x * (start[r] + step[r] * position));
            }
        }
        for (; i < num_samples; ++i)
            for (int r = 0; r < N; ++r)
                out[r][i] += steady[r] ? input[i] * start[r] : input[i] * (start[r] + step[r] * static_cast<float> (i));
    }

    template <int W>
    [[gnu::always_inline]] inline void
    apply_all (const Ramp_view* ramps, int count, const float* input, int num_samples) noexcept
    {
        // A source moving within its triangle has three ramps; one changing triangles up to six.
        static_assert (Gain_ramps::max_ramps == 6);
        switch (count)
        {
        case 1:
            return mix<W, 1> (ramps, input, num_samples);
        case 2:
            return mix<W, 2> (ramps, input, num_samples);
        case 3:
            return mix<W, 3> (ramps, input, num_samples);
        case 4:
            return mix<W, 4> (ramps, input, num_samples);
        case 5:
            return mix<W, 5> (ramps, input, num_samples);
        case 6:
            return mix<W, 6> (ramps, input, num_samples);
        default:
            return;
        }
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
