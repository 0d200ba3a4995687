/*
 * Designs and runs the three shelving sections of each source's filter. set() turns a presence
 * factor and a low-frequency send into decibel gains, then into coefficients, leaving the sample
 * history alone. process() filters one channel; process_side_by_side() does the same for many,
 * loading filters into vector lanes, ticking the sections in series and writing the history back.
 * Both finish by clearing the history of a filter whose recursion is no longer finite. The lane
 * version needs distinct filters, since a repeated one would have its history written twice.
 */
#include "Presence_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orvn_math/Channel_lanes.h"

namespace SpatialEffects
{
namespace
{
    // Stands in for the slope term of the shelf formula: a shelf just short of the steepest slope.
    constexpr double slope_term = -1.1920928955078125e-7;

    Presence_filter::Section make (double b0, double b1, double b2, double a1, double a2)
    {
        // The design is done in double and rounded to float only here; the history of the returned
        // section is zero.
        Presence_filter::Section s;
        s.b0 = static_cast<float> (b0);
        s.b1 = static_cast<float> (b1);
        s.b2 = static_cast<float> (b2);
        s.a1 = static_cast<float> (a1);
        s.a2 = static_cast<float> (a2);
        return s;
    }

    // Copies the five coefficients only. Assigning the whole section would also zero the history
    // and could click in the middle of a sound.
    void keep_coefficients (Presence_filter::Section& target, const Presence_filter::Section& from)
    {
        target.b0 = from.b0;
        target.b1 = from.b1;
        target.b2 = from.b2;
        target.a1 = from.a1;
        target.a2 = from.a2;
    }

    float gain_db (float factor)
    {
        // Written as a negated test so that NaN lands here along with zero and negative factors. A
        // factor of 0.5 gives about -6 dB, and nothing goes below -100 dB.
        if (!(factor > 0.0f))
            return -100.0f;
        return std::max (20.0f * std::log10 (factor), -100.0f);
    }
} // namespace

Presence_filter::Section Presence_filter::low_shelf (double w, double gain)
{
    // A is the square root of the linear gain, so A * A is the full shelf gain: -20 dB gives A of
    // about 0.316 and A * A = 0.1.
    const double A = std::pow (10.0, gain / 40.0);
    // With the corner at Nyquist the whole band lies under the shelf, so a plain gain is enough; a
    // corner at zero or below leaves nothing to shape.
    if (w == 1.0)
        return make (A * A, 0, 0, 0, 0);
    if (!(w > 0.0))
        return make (1, 0, 0, 0, 0);
    const double w0 = std::numbers::pi * w;
    const double cs = std::cos (w0);
    // The slope term is tiny, so the root is about 1.414. Even at -100 dB, where 1 / A is about
    // 316, the sum under it stays positive.
    const double alpha = std::sin (w0) / 2.0 * std::sqrt ((A + 1.0 / A) * slope_term + 2.0);
    const double beta = 2.0 * std::sqrt (A) * alpha;
    // Dividing by a0 makes the leading feedback coefficient 1, so it need not be stored. At 0 dB,
    // A is 1, b equals a term by term, and the section passes its input unchanged.
    const double a0 = (A + 1) + (A - 1) * cs + beta;
    return make (A * ((A + 1) - (A - 1) * cs + beta) / a0,
                 2 * A * ((A - 1) - (A + 1) * cs) / a0,
                 A * ((A + 1) - (A - 1) * cs - beta) / a0,
                 -2 * ((A - 1) + (A + 1) * cs) / a0,
                 ((A + 1) + (A - 1) * cs - beta) / a0);
}

Presence_filter::Section Presence_filter::high_shelf (double w, double gain)
{
    const double A = std::pow (10.0, gain / 40.0);
    // The edge cases mirror low_shelf: nothing lies above a corner at Nyquist, and everything lies
    // above one at zero.
    if (w == 1.0)
        return make (1, 0, 0, 0, 0);
    if (!(w > 0.0))
        return make (A * A, 0, 0, 0, 0);
    const double w0 = std::numbers::pi * w;
    const double cs = std::cos (w0);
    const double alpha = std::sin (w0) / 2.0 * std::sqrt ((A + 1.0 / A) * slope_term + 2.0);
    const double beta = 2.0 * std::sqrt (A) * alpha;
    const double a0 = (A + 1) - (A - 1) * cs + beta;
    return make (A * ((A + 1) + (A - 1) * cs + beta) / a0,
                 -2 * A * ((A - 1) + (A + 1) * cs) / a0,
                 A * ((A + 1) + (A - 1) * cs - beta) / a0,
                 2 * ((A - 1) - (A + 1) * cs) / a0,
                 ((A + 1) - (A - 1) * cs - beta) / a0);
}

void Presence_filter::set (float presence, double lfe, float w_240, float w_600, float w_6000)
{
    // The send is an offset from unity: 0 gives 0 dB, 1 gives about +6 dB, and -1 or less gives
    // -100 dB.
    const float lfe_gain = lfe + 1.0 > 0.0 ? gain_db (static_cast<float> (lfe + 1.0)) : -100.0f;
    const float presence_gain = gain_db (presence);
    keep_coefficients (sections[0], low_shelf (w_240, lfe_gain));
    keep_coefficients (sections[1], low_shelf (w_600, presence_gain));
    keep_coefficients (sections[2], high_shelf (w_6000, presence_gain));
    // PresenceEQProcessor compares against these two values to skip the design work while nothing
    // changes.
    last_presence = presence;
    last_lfe = lfe;
}

void Presence_filter::process (float* samples, int count) noexcept
{
    // The three sections run sample by sample in one loop: their recursions are
    // independent chains that the processor can overlap.
    auto& s0 = sections[0];
    auto& s1 = sections[1];
    auto& s2 = sections[2];
    // The history is held in locals during the loop and written back once at the end, so the next
    // block continues where this one stopped.
    float a_x1 = s0.x1, a_x2 = s0.x2, a_y1 = s0.y1, a_y2 = s0.y2;
    float b_x1 = s1.x1, b_x2 = s1.x2, b_y1 = s1.y1, b_y2 = s1.y2;
    float c_x1 = s2.x1, c_x2 = s2.x2, c_y1 = s2.y1, c_y2 = s2.y2;
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const float a = s0.b0 * x + s0.b1 * a_x1 + s0.b2 * a_x2 - s0.a1 * a_y1 - s0.a2 * a_y2;
        // The older sample is moved before the newer one is overwritten; swapping these lines
        // would lose it.
        a_x2 = a_x1;
        a_x1 = x;
        a_y2 = a_y1;
        a_y1 = a;
        const float b = s1.b0 * a + s1.b1 * b_x1 + s1.b2 * b_x2 - s1.a1 * b_y1 - s1.a2 * b_y2;
        b_x2 = b_x1;
        b_x1 = a;
        b_y2 = b_y1;
        b_y1 = b;
        const float c = s2.b0 * b + s2.b1 * c_x1 + s2.b2 * c_x2 - s2.a1 * c_y1 - s2.a2 * c_y2;
        c_x2 = c_x1;
        c_x1 = b;
        c_y2 = c_y1;
        c_y1 = c;
        samples[i] = c;
    }
    s0.x1 = a_x1, s0.x2 = a_x2, s0.y1 = a_y1, s0.y2 = a_y2;
    s1.x1 = b_x1, s1.x2 = b_x2, s1.y1 = b_y1, s1.y2 = b_y2;
    s2.x1 = c_x1, s2.x2 = c_x2, s2.y1 = c_y1, s2.y2 = c_y2;

    // A non-finite input would otherwise stay in the recursion for good.
    if (!std::isfinite (a_y1 + a_y2 + b_y1 + b_y2 + c_y1 + c_y2))
        reset_state();
}

namespace
{
    using Filters = Presence_filter* const*;

    // One section of up to W filters, turned sideways: lane i of each vector belongs to filter i.
    // Lanes past count keep zero coefficients and history.
    template <int W> struct Section_lanes
    {
        using V = zk::lanes::Floats<W>;
        V b0{}, b1{}, b2{}, a1{}, a2{}, x1{}, x2{}, y1{}, y2{};

        void gather (Filters filters, int count, std::size_t section) noexcept
        {
            for (int lane = 0; lane < count; ++lane)
            {
                const auto& s = filters[lane]->sections[section];
                b0[lane] = s.b0, b1[lane] = s.b1, b2[lane] = s.b2, a1[lane] = s.a1, a2[lane] = s.a2;
                x1[lane] = s.x1, x2[lane] = s.x2, y1[lane] = s.y1, y2[lane] = s.y2;
            }
        }

        // Only the history goes back, because running the filter does not change the coefficients.
        void scatter (Filters filters, int count, std::size_t section) const noexcept
        {
            for (int lane = 0; lane < count; ++lane)
            {
                auto& s = filters[lane]->sections[section];
                s.x1 = x1[lane], s.x2 = x2[lane], s.y1 = y1[lane], s.y2 = y2[lane];
            }
        }

        [[gnu::always_inline]] void tick (V& x) noexcept
        {
            // The terms stand in the same order as in process(), since regrouping float sums could
            // change the last bits. The result replaces x, which feeds the next section.
            const V y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            x = y;
        }
    };

    // Up to W filters side by side, one channel per lane, each lane exactly as process() runs it.
    template <int W>
    [[gnu::always_inline]] inline void
    run_side_by_side (Filters filters, float* const* channels, int count, int samples) noexcept
    {
        // All history is gathered before the first sample and scattered after the last, so the
        // filters themselves are out of date in between.
        Section_lanes<W> s0, s1, s2;
        s0.gather (filters, count, 0);
        s1.gather (filters, count, 1);
        s2.gather (filters, count, 2);
        zk::lanes::for_each_sample<W> (
            channels, count, samples, [&](zk::lanes::Floats<W> & x) __attribute__ ((always_inline)) {
                s0.tick (x);
                s1.tick (x);
                s2.tick (x);
            });
        s0.scatter (filters, count, 0);
        s1.scatter (filters, count, 1);
        s2.scatter (filters, count, 2);
    }

    void run_baseline (Filters filters, float* const* channels, int count, int samples) noexcept
    {
        run_side_by_side<4> (filters, channels, count, samples);
    }

    // The attribute enables AVX2 for this function alone, and forced inlining brings the shared
    // loop in with it. It may run only where use_avx2() is true; elsewhere its instructions could
    // be illegal.
    __attribute__ ((target ("avx2"))) void
    run_avx2 (Filters filters, float* const* channels, int count, int samples) noexcept
    {
        run_side_by_side<8> (filters, channels, count, samples);
    }
} // namespace

void Presence_filter::process_side_by_side (Presence_filter* const* filters,
                                            float* const* channels,
                                            std::size_t count,
                                            int samples) noexcept
{
    const bool wide = zk::lanes::use_avx2();
    const std::size_t width = wide ? 8 : 4;
    for (std::size_t first = 0; first < count; first += width)
    {
        // Ten filters run as 8 and 2 with AVX2, or as 4, 4 and 2 without.
        const int n = static_cast<int> (std::min (width, count - first));
        if (wide)
            run_avx2 (filters + first, channels + first, n, samples);
        else
            run_baseline (filters + first, channels + first, n, samples);
    }

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& s = filters[i]->sections;
        // One sum tests six values, as infinity or NaN in any of them carries through. Only the
        // affected filter is cleared, not its neighbours in the vector.
        if (!std::isfinite (s[0].y1 + s[0].y2 + s[1].y1 + s[1].y2 + s[2].y1 + s[2].y2))
            filters[i]->reset_state();
    }
}

void Presence_filter::reset_state() noexcept
{
    // Coefficients and the last presence and send stay, so the next block can go on without a new
    // set().
    for (auto& s : sections)
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0f;
}
} // namespace SpatialEffects
