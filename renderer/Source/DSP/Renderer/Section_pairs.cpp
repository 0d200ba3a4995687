#include "Section_pairs.h"

#include "orvn_math/Channel_lanes.h"

namespace zk
{
namespace
{
    // Up to W pairs side by side, one per lane, each with the arithmetic of the scalar
    // sections: the same results to the bit.
    template <int W>
    [[gnu::always_inline]] inline void
    run_side_by_side (Section_pair* const* pairs, float* const* channels, int count, int num_samples) noexcept
    {
        using V = lanes::Floats<W>;
        V c[5]{}, u1{}, u2{}, w1{}, w2{};
        for (int lane = 0; lane < count; ++lane)
        {
            const auto& s = *pairs[lane];
            for (std::size_t k = 0; k < 5; ++k)
                c[k][lane] = s.coefficients[k];
            u1[lane] = s.state[0], u2[lane] = s.state[1], w1[lane] = s.state[2], w2[lane] = s.state[3];
        }
        lanes::for_each_sample<W> (
            channels, count, num_samples, [&](V & x) __attribute__ ((always_inline)) {
                const V in = x;
                const V middle = c[0] * in + u1;
                u1 = c[1] * in - c[3] * middle + u2;
                u2 = c[2] * in - c[4] * middle;
                const V out = c[0] * middle + w1;
                w1 = c[1] * middle - c[3] * out + w2;
                w2 = c[2] * middle - c[4] * out;
                x = out;
            });
        for (int lane = 0; lane < count; ++lane)
        {
            float state[] = {u1[lane], u2[lane], w1[lane], w2[lane]};
            // As the filters do at the end of a block: denormals in the state become 0.
            for (auto& v : state)
                JUCE_SNAP_TO_ZERO (v);
            pairs[lane]->state = {state[0], state[1], state[2], state[3]};
        }
    }

    void run_baseline (Section_pair* const* pairs, float* const* channels, int count, int num_samples) noexcept
    {
        run_side_by_side<4> (pairs, channels, count, num_samples);
    }

    __attribute__ ((target ("avx2"))) void
    run_avx2 (Section_pair* const* pairs, float* const* channels, int count, int num_samples) noexcept
    {
        run_side_by_side<8> (pairs, channels, count, num_samples);
    }
} // namespace

void run_section_pairs (Section_pair* const* pairs, float* const* channels, int count, int num_samples) noexcept
{
    if (count <= 0)
        return;
    // Four lanes or fewer fit the narrow vectors, which every x86-64 machine has.
    if (count > 4 && lanes::use_avx2())
        run_avx2 (pairs, channels, count, num_samples);
    else
        run_baseline (pairs, channels, count, num_samples);
}
} // namespace zk
