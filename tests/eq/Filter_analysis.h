#pragma once

#include "AnalogEQ/Source/DSP/Biquad.h"
#include "AnalogEQ/Source/DSP/SkfLinearTrapezoidalSin.h"
#include "AnalogEQ/Source/DSP/SvfLinearTrapezoidalSin.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

// Reads a band of any filter model as a linear state-space system by probing its per-sample update,
// so responses and poles come from what the code computes, not from its formulas.
namespace eq_test
{
using Complex = std::complex<double>;

template <std::size_t N> std::vector<float*> lane_states (AnalogEQ::Biquad<N, 1>& m, std::size_t lane)
{
    return {&m.x1[lane], &m.x2[lane], &m.y1[lane], &m.y2[lane]};
}

template <std::size_t N> std::vector<float*> lane_states (AnalogEQ::SvfLinearTrapezoidalSin<N, 1>& m, std::size_t lane)
{
    return {&m.ic1[lane], &m.ic2[lane]};
}

template <std::size_t N> std::vector<float*> lane_states (AnalogEQ::SkfLinearTrapezoidalSin<N, 1>& m, std::size_t lane)
{
    return {&m.ic1[lane], &m.ic2[lane]};
}

struct State_space
{
    std::vector<std::vector<double>> A; // A[row][column]
    std::vector<double> B, C;
    double D = 0.0;
    std::size_t size() const { return B.size(); }
};

template <typename Model> State_space probe (Model model, std::size_t lane)
{
    auto states = lane_states (model, lane);
    const std::size_t n = states.size();
    State_space ss;
    ss.A.assign (n, std::vector<double> (n, 0.0));
    ss.B.assign (n, 0.0);
    ss.C.assign (n, 0.0);
    auto clear = [&]
    {
        for (auto* s : states)
            *s = 0.0f;
    };
    for (std::size_t j = 0; j < n; ++j)
    {
        clear();
        *states[j] = 1.0f;
        ss.C[j] = model.tick_lane (lane, 0.0f);
        for (std::size_t i = 0; i < n; ++i)
            ss.A[i][j] = *states[i];
    }
    clear();
    ss.D = model.tick_lane (lane, 1.0f);
    for (std::size_t i = 0; i < n; ++i)
        ss.B[i] = *states[i];
    return ss;
}

// H(z) = D + C (zI - A)^-1 B at z = e^(j omega).
inline Complex response (const State_space& ss, double omega)
{
    const std::size_t n = ss.size();
    const Complex z = std::polar (1.0, omega);
    std::vector<std::vector<Complex>> m (n, std::vector<Complex> (n + 1));
    for (std::size_t i = 0; i < n; ++i)
    {
        for (std::size_t j = 0; j < n; ++j)
            m[i][j] = (i == j ? z : Complex (0.0)) - ss.A[i][j];
        m[i][n] = ss.B[i];
    }
    for (std::size_t c = 0; c < n; ++c)
    {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs (m[r][c]) > std::abs (m[pivot][c]))
                pivot = r;
        std::swap (m[c], m[pivot]);
        for (std::size_t r = 0; r < n; ++r)
        {
            if (r == c)
                continue;
            const Complex factor = m[r][c] / m[c][c];
            for (std::size_t k = c; k <= n; ++k)
                m[r][k] -= factor * m[c][k];
        }
    }
    Complex h = ss.D;
    for (std::size_t i = 0; i < n; ++i)
        h += ss.C[i] * (m[i][n] / m[i][i]);
    return h;
}

inline double largest_root (double a1, double a2)
{
    // Roots of z^2 + a1 z + a2.
    const Complex disc = std::sqrt (Complex (a1 * a1 - 4.0 * a2));
    return std::max (std::abs ((-a1 + disc) / 2.0), std::abs ((-a1 - disc) / 2.0));
}

// Spectral radius of a band: the largest pole magnitude.
inline double pole_radius (const State_space& ss)
{
    if (ss.size() == 2)
    {
        const double trace = ss.A[0][0] + ss.A[1][1];
        const double det = ss.A[0][0] * ss.A[1][1] - ss.A[0][1] * ss.A[1][0];
        return largest_root (-trace, det);
    }
    return -1.0;
}

template <std::size_t N> double pole_radius (const AnalogEQ::Biquad<N, 1>& m, std::size_t lane)
{
    return largest_root (m.a1[lane], m.a2[lane]);
}

// Second-order analogue prototype in the normalised frequency s (cutoff at s = j).
struct Prototype
{
    double n2, n1, n0, d2, d1, d0;

    Complex at (double normalised_frequency) const
    {
        const Complex s (0.0, normalised_frequency);
        return (n2 * s * s + n1 * s + n0) / (d2 * s * s + d1 * s + d0);
    }
};

// The analogue frequency that the bilinear transform maps to omega, relative to the cutoff it
// was prewarped at (half_angle = omega_c / 2).
inline double warped (double omega, double half_angle)
{
    return std::tan (omega / 2.0) / std::tan (half_angle);
}

inline double skewed (double p, double start, double end, double skew)
{
    return p > 0.0 ? start + (end - start) * std::pow (p, 1.0 / skew) : start + (end - start) * p;
}
} // namespace eq_test
