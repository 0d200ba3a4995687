#pragma once

#include "AnalogEQType.h"
#include "BandInputs.h"
#include "LaneVector.h"
#include "NormalisedQ.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace AnalogEQ
{
// Sallen-Key style two-integrator filter in the same sine form as the SVF: the feedback k sets
// the resonance, the output weights select the response. Lanes as in Biquad.
template <std::size_t NumBands, std::size_t NumChannels> class SkfLinearTrapezoidalSin
{
public:
    static_assert (NumChannels == 1, "one main and one reference lane per band");
    static constexpr std::size_t numBands = NumBands;
    static constexpr std::size_t numLanes = 2 * NumBands;
    using Row = std::array<float, numLanes>;

    // Direct gain, input gains and state matrix of the two integrators.
    Row d{}, u1{}, a11{}, a12{}, u2{}, a21{}, a22{};
    // Integrator states.
    Row ic1{}, ic2{};

    void set (int band, int channel, Type type, float frequency, float sampleRate, float q, float gainDb) noexcept
    {
        if (!usableBandInputs (frequency, sampleRate, q, gainDb) || type < LowPass || type >= Count)
        {
            store (band, channel, Coefficients{1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
            return;
        }

        frequency = std::clamp (frequency, 0.0f, highestRelativeFrequency * sampleRate);
        const float theta = 3.1415927f * frequency / sampleRate;
        const bool gainShaped = type == Bell || type == LowShelf || type == HighShelf;
        const float kf = (gainShaped ? shapedFeedback : plainFeedback).map (q);
        const float s1 = std::sin (theta);
        const float s2 = std::sin (2.0f * theta);

        const double k = kf;
        const double n = 1.0 / ((2.0 - k) * static_cast<double> (s2) + 2.0);
        const double R = 2.0 * static_cast<double> (s1) * static_cast<double> (s1) * n;
        const double W = static_cast<double> (s2) * n;
        const double A = std::pow (10.0, static_cast<double> (gainDb) / 20.0);

        double w4 = 0.0, w2 = 0.0, w0 = 0.0, direct = 0.0;
        switch (type)
        {
        case LowPass:
            w4 = 1.0;
            break;
        case BandPass:
            w2 = 1.0;
            break;
        case HighPass:
            w0 = 1.0, direct = 1.0;
            break;
        case Notch:
            w4 = 1.0, w0 = 1.0, direct = 1.0;
            break;
        case Peak:
            w4 = -1.0, w0 = 1.0, direct = 1.0;
            break;
        case Bell:
            w4 = 1.0, w2 = A, w0 = 1.0, direct = 1.0;
            break;
        case LowShelf:
            w4 = A, w2 = 1.0, w0 = 1.0, direct = 1.0;
            break;
        case HighShelf:
            w4 = 1.0, w2 = 1.0, w0 = A, direct = A;
            break;
        case Count:
        default:
            break;
        }
        // The band-pass response peaks at 1 / (2 - k); weighted by the damping the three responses
        // add up to the input at 0 dB, so a flat bell or shelf stays flat at every Q.
        if (gainShaped)
            w2 *= 2.0 - k;

        Coefficients c;
        c.d = direct;
        c.a11 = -R - W;
        c.a12 = -k * W;
        c.a21 = W;
        c.a22 = -R - (1.0 - k) * W;
        c.u1 = w4 * (R * (1.0 - k) + W) + w2 * (-R - W) + w0 * (R + (1.0 - k) * W);
        c.u2 = w4 * R + w2 * W + w0 * (-R - (2.0 - k) * W);
        store (band, channel, c);
    }

    float tick_lane (std::size_t lane, float x) noexcept
    {
        const float t1 = u1[lane] * x + a11[lane] * ic1[lane] + a12[lane] * ic2[lane];
        const float t2 = u2[lane] * x + a21[lane] * ic1[lane] + a22[lane] * ic2[lane];
        const float y = d[lane] * x + ic2[lane] + t2;
        ic1[lane] += 2.0f * t1;
        ic2[lane] += 2.0f * t2;
        return y;
    }

    // The main chain held in vector registers for a run of steps; same arithmetic as tick_lane.
    struct MainLanes
    {
        MainRow<NumBands> d, u1, a11, a12, u2, a21, a22, ic1, ic2;
    };

    MainLanes load_main_lanes() const noexcept
    {
        using R = MainRow<NumBands>;
        return {R::load (d),
                R::load (u1),
                R::load (a11),
                R::load (a12),
                R::load (u2),
                R::load (a21),
                R::load (a22),
                R::load (ic1),
                R::load (ic2)};
    }

    void store_main_lanes (const MainLanes& m) noexcept
    {
        m.ic1.store (ic1);
        m.ic2.store (ic2);
    }

    static Float4 tick_vector (MainLanes& m, std::size_t k, Float4 x) noexcept
    {
        const Float4 t1 = m.u1.v[k] * x + m.a11.v[k] * m.ic1.v[k] + m.a12.v[k] * m.ic2.v[k];
        const Float4 t2 = m.u2.v[k] * x + m.a21.v[k] * m.ic1.v[k] + m.a22.v[k] * m.ic2.v[k];
        const Float4 y = m.d.v[k] * x + m.ic2.v[k] + t2;
        m.ic1.v[k] += 2.0f * t1;
        m.ic2.v[k] += 2.0f * t2;
        return y;
    }

    // One band of the main chain with other channels' filters side by side, one per vector lane:
    // its coefficients, its state, and a step with the arithmetic of tick_lane.
    static constexpr std::size_t numCoefficients = 7;
    static constexpr std::size_t numStates = 2;

    std::array<float, numCoefficients> coefficients (std::size_t band) const noexcept
    {
        return {d[band], u1[band], a11[band], a12[band], u2[band], a21[band], a22[band]};
    }

    std::array<float, numStates> state (std::size_t band) const noexcept { return {ic1[band], ic2[band]}; }

    void set_state (std::size_t band, const std::array<float, numStates>& s) noexcept
    {
        ic1[band] = s[0], ic2[band] = s[1];
    }

    template <typename V> [[gnu::always_inline]] static void tick_wide (const V* c, V* s, V& x) noexcept
    {
        const V t1 = c[1] * x + c[2] * s[0] + c[3] * s[1];
        const V t2 = c[4] * x + c[5] * s[0] + c[6] * s[1];
        const V y = c[0] * x + s[1] + t2;
        s[0] += 2.0f * t1;
        s[1] += 2.0f * t2;
        x = y;
    }

    void reset_state() noexcept
    {
        ic1.fill (0.0f);
        ic2.fill (0.0f);
    }

    // The plain chain's lanes hold nothing: silence in gives silence out and leaves them so.
    bool main_state_is_zero() const noexcept
    {
        for (std::size_t lane = 0; lane < numBands; ++lane)
            if (ic1[lane] != 0.0f || ic2[lane] != 0.0f)
                return false;
        return true;
    }

    bool state_is_finite() const noexcept
    {
        float sum = 0.0f;
        for (std::size_t lane = 0; lane < numLanes; ++lane)
            sum += ic1[lane] + ic2[lane];
        return std::isfinite (sum);
    }

private:
    static constexpr NormalisedQ shapedFeedback{-1.9f, 1.9f, 2.5644543f};
    static constexpr NormalisedQ plainFeedback{-1.9f, 1.9f, 1.8397577f};

    struct Coefficients
    {
        double d, u1, a11, a12, u2, a21, a22;
    };

    void store (int band, int channel, const Coefficients& c) noexcept
    {
        if (!bandInModel (band, channel, NumBands))
            return;
        const int lane = band + channel;
        for (const std::size_t l : {std::size_t (lane), std::size_t (lane) + NumBands})
        {
            d[l] = static_cast<float> (c.d);
            u1[l] = static_cast<float> (c.u1);
            a11[l] = static_cast<float> (c.a11);
            a12[l] = static_cast<float> (c.a12);
            u2[l] = static_cast<float> (c.u2);
            a21[l] = static_cast<float> (c.a21);
            a22[l] = static_cast<float> (c.a22);
        }
    }
};
} // namespace AnalogEQ
