#include "Presence_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace SpatialEffects
{
namespace
{
    // Stands in for the slope term of the shelf formula: a shelf just short of the steepest slope.
    constexpr double slope_term = -1.1920928955078125e-7;

    Presence_filter::Section make (double b0, double b1, double b2, double a1, double a2)
    {
        Presence_filter::Section s;
        s.b0 = static_cast<float> (b0);
        s.b1 = static_cast<float> (b1);
        s.b2 = static_cast<float> (b2);
        s.a1 = static_cast<float> (a1);
        s.a2 = static_cast<float> (a2);
        return s;
    }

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
        if (!(factor > 0.0f))
            return -100.0f;
        return std::max (20.0f * std::log10 (factor), -100.0f);
    }
} // namespace

Presence_filter::Section Presence_filter::low_shelf (double w, double gain)
{
    const double A = std::pow (10.0, gain / 40.0);
    if (w == 1.0)
        return make (A * A, 0, 0, 0, 0);
    if (!(w > 0.0))
        return make (1, 0, 0, 0, 0);
    const double w0 = std::numbers::pi * w;
    const double cs = std::cos (w0);
    const double alpha = std::sin (w0) / 2.0 * std::sqrt ((A + 1.0 / A) * slope_term + 2.0);
    const double beta = 2.0 * std::sqrt (A) * alpha;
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
    const float lfe_gain = lfe + 1.0 > 0.0 ? gain_db (static_cast<float> (lfe + 1.0)) : -100.0f;
    const float presence_gain = gain_db (presence);
    keep_coefficients (sections[0], low_shelf (w_240, lfe_gain));
    keep_coefficients (sections[1], low_shelf (w_600, presence_gain));
    keep_coefficients (sections[2], high_shelf (w_6000, presence_gain));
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
    float a_x1 = s0.x1, a_x2 = s0.x2, a_y1 = s0.y1, a_y2 = s0.y2;
    float b_x1 = s1.x1, b_x2 = s1.x2, b_y1 = s1.y1, b_y2 = s1.y2;
    float c_x1 = s2.x1, c_x2 = s2.x2, c_y1 = s2.y1, c_y2 = s2.y2;
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const float a = s0.b0 * x + s0.b1 * a_x1 + s0.b2 * a_x2 - s0.a1 * a_y1 - s0.a2 * a_y2;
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
    using Lanes = float __attribute__ ((vector_size (16)));

    struct Section_lanes
    {
        Lanes b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    Section_lanes gather (const std::array<Presence_filter*, 4>& filters, std::size_t section)
    {
        Section_lanes l{};
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& s = filters[static_cast<std::size_t> (lane)]->sections[section];
            l.b0[lane] = s.b0;
            l.b1[lane] = s.b1;
            l.b2[lane] = s.b2;
            l.a1[lane] = s.a1;
            l.a2[lane] = s.a2;
            l.x1[lane] = s.x1;
            l.x2[lane] = s.x2;
            l.y1[lane] = s.y1;
            l.y2[lane] = s.y2;
        }
        return l;
    }

    void scatter (const Section_lanes& l, const std::array<Presence_filter*, 4>& filters, std::size_t section)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            auto& s = filters[static_cast<std::size_t> (lane)]->sections[section];
            s.x1 = l.x1[lane];
            s.x2 = l.x2[lane];
            s.y1 = l.y1[lane];
            s.y2 = l.y2[lane];
        }
    }

    inline Lanes tick (Section_lanes& s, Lanes x) noexcept
    {
        const Lanes y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }
} // namespace

void Presence_filter::process_four (const std::array<Presence_filter*, 4>& filters,
                                    const std::array<float*, 4>& channels,
                                    int count) noexcept
{
    auto s0 = gather (filters, 0);
    auto s1 = gather (filters, 1);
    auto s2 = gather (filters, 2);
    for (int i = 0; i < count; ++i)
    {
        Lanes x{channels[0][i], channels[1][i], channels[2][i], channels[3][i]};
        const Lanes y = tick (s2, tick (s1, tick (s0, x)));
        channels[0][i] = y[0];
        channels[1][i] = y[1];
        channels[2][i] = y[2];
        channels[3][i] = y[3];
    }
    scatter (s0, filters, 0);
    scatter (s1, filters, 1);
    scatter (s2, filters, 2);

    for (auto* filter : filters)
    {
        const auto& s = filter->sections;
        if (!std::isfinite (s[0].y1 + s[0].y2 + s[1].y1 + s[1].y2 + s[2].y1 + s[2].y2))
            filter->reset_state();
    }
}

void Presence_filter::reset_state() noexcept
{
    for (auto& s : sections)
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0f;
}
} // namespace SpatialEffects
