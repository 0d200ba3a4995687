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
    for (auto& s : sections)
    {
        float x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
        for (int i = 0; i < count; ++i)
        {
            const float x = samples[i];
            const float y = s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            samples[i] = y;
        }
        s.x1 = x1;
        s.x2 = x2;
        s.y1 = y1;
        s.y2 = y2;
    }
    // A non-finite input would otherwise stay in the recursion for good.
    if (!std::isfinite (sections[2].y1 + sections[2].y2 + sections[1].y1 + sections[0].y1))
        reset_state();
}

void Presence_filter::reset_state() noexcept
{
    for (auto& s : sections)
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0f;
}
} // namespace SpatialEffects
