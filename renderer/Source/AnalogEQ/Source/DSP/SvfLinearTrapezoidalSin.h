/*
 * Runs one second-order filter per EQ band. set turns type, frequency, Q and gain into three
 * integrator gains and three mix weights, which store writes to the band's main and reference
 * lanes. Each step function then works out one output sample from the old integrator states and
 * advances them, so a lane's samples must arrive in order. The scalar, vector and wide steps
 * repeat the same arithmetic and must be changed together.
 */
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
// Linear trapezoidal state-variable filter in its sine form: two integrators per band, the
// output mixed from the input, band-pass and low-pass signals. Lanes as in Biquad.
template <std::size_t NumBands, std::size_t NumChannels> class SvfLinearTrapezoidalSin
{
public:
    // A row has one main lane per band, so channel 1 would land on the next band's lane in store.
    static_assert (NumChannels == 1, "one main and one reference lane per band");
    static constexpr std::size_t numBands = NumBands;
    static constexpr std::size_t numLanes = 2 * NumBands;
    using Row = std::array<float, numLanes>;

    // Integrator gains and output mix of input, band-pass and low-pass.
    Row g0{}, g1{}, g2{}, m0{}, m1{}, m2{};
    // Integrator states.
    Row ic1{}, ic2{};

    void set (int band, int channel, Type type, float frequency, float sampleRate, float q, float gainDb) noexcept
    {
        // Refused settings turn the band into a wire: zero gains hold the states still and a
        // weight of 1 on the input gives y = x.
        if (!usableBandInputs (frequency, sampleRate, q, gainDb) || type < LowPass || type >= Count)
        {
            store (band, channel, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
            return;
        }

        frequency = std::clamp (frequency, 0.0f, highestRelativeFrequency * sampleRate);
        const float theta = 3.1415927f * frequency / sampleRate;
        const float k = 1.0f / quality.map (q);
        const float s1 = std::sin (theta);
        const float s2 = std::sin (2.0f * theta);
        // At a quarter of the sample rate with k = 1, n is 1/3 and the gains are 1/3, -2/3 and
        // 1/3. At 0 Hz both sines are 0, so the gains vanish and the states stand still.
        const float n = 1.0f / (2.0f + k * s2);
        const float gain0 = s2 * n;
        const float gain1 = (-2.0f * s1 * s1 - k * s2) * n;
        const float gain2 = 2.0f * s1 * s1 * n;

        // A is the square root of the linear gain, as the shelves need both: 12 dB gives A = 1.995
        // and A * A = 3.98.
        const float A = std::pow (10.0f, gainDb / 40.0f);
        float mix0 = 0.0f, mix1 = 0.0f, mix2 = 0.0f;
        switch (type)
        {
        case LowPass:
            mix2 = 1.0f;
            break;
        // The band-pass signal peaks at 1 / k, so this type's centre gain follows the mapped Q;
        // Bell cancels that with its factor k.
        case BandPass:
            mix1 = 1.0f;
            break;
        case HighPass:
            mix0 = 1.0f, mix1 = -k, mix2 = -1.0f;
            break;
        case Notch:
            mix0 = 1.0f, mix1 = -k;
            break;
        case Peak:
            mix0 = 1.0f, mix1 = -k, mix2 = -2.0f;
            break;
        case Bell:
            mix0 = 1.0f, mix1 = k * (A * A - 1.0f);
            break;
        // For a constant input the band-pass signal settles at 0 and the low-pass signal at the
        // input, so the gain is mix0 + mix2: A * A here, 1 for the high shelf.
        case LowShelf:
            mix0 = 1.0f, mix1 = k * (A - 1.0f), mix2 = A * A - 1.0f;
            break;
        case HighShelf:
            mix0 = A * A, mix1 = k * (1.0f - A) * A, mix2 = 1.0f - A * A;
            break;
        case Count:
        default:
            break;
        }
        store (band, channel, gain0, gain1, gain2, mix0, mix1, mix2);
    }

    // With gains 1/3, -2/3, 1/3 and zero states, an input of 1 gives t1 = t2 = 1/3; a low-pass
    // returns 1/3 and both states become 2/3. y is taken first because it needs the old states.
    float tick_lane (std::size_t lane, float x) noexcept
    {
        const float t0 = x - ic2[lane];
        const float t1 = g0[lane] * t0 + g1[lane] * ic1[lane];
        const float t2 = g2[lane] * t0 + g0[lane] * ic1[lane];
        const float y = m0[lane] * x + m1[lane] * (ic1[lane] + t1) + m2[lane] * (ic2[lane] + t2);
        ic1[lane] += 2.0f * t1;
        ic2[lane] += 2.0f * t2;
        return y;
    }

    // The main chain held in vector registers for a run of steps; same arithmetic as tick_lane.
    struct MainLanes
    {
        MainRow<NumBands> g0, g1, g2, m0, m1, m2, ic1, ic2;
    };

    MainLanes load_main_lanes() const noexcept
    {
        using R = MainRow<NumBands>;
        return {R::load (g0),
                R::load (g1),
                R::load (g2),
                R::load (m0),
                R::load (m1),
                R::load (m2),
                R::load (ic1),
                R::load (ic2)};
    }

    // Only the states go back, since tick_vector leaves the coefficients alone. A reset_state made
    // between load and store is overwritten here.
    void store_main_lanes (const MainLanes& m) noexcept
    {
        m.ic1.store (ic1);
        m.ic2.store (ic2);
    }

    static Float4 tick_vector (MainLanes& m, std::size_t k, Float4 x) noexcept
    {
        const Float4 t0 = x - m.ic2.v[k];
        const Float4 t1 = m.g0.v[k] * t0 + m.g1.v[k] * m.ic1.v[k];
        const Float4 t2 = m.g2.v[k] * t0 + m.g0.v[k] * m.ic1.v[k];
        const Float4 y = m.m0.v[k] * x + m.m1.v[k] * (m.ic1.v[k] + t1) + m.m2.v[k] * (m.ic2.v[k] + t2);
        m.ic1.v[k] += 2.0f * t1;
        m.ic2.v[k] += 2.0f * t2;
        return y;
    }

    // One band of the main chain with other channels' filters side by side, one per vector lane:
    // its coefficients, its state, and a step with the arithmetic of tick_lane.
    static constexpr std::size_t numCoefficients = 6;
    static constexpr std::size_t numStates = 2;

    // The order fixes the indices in tick_wide: c[0] to c[2] are the gains, c[3] to c[5] the mix.
    std::array<float, numCoefficients> coefficients (std::size_t band) const noexcept
    {
        return {g0[band], g1[band], g2[band], m0[band], m1[band], m2[band]};
    }

    std::array<float, numStates> state (std::size_t band) const noexcept { return {ic1[band], ic2[band]}; }

    void set_state (std::size_t band, const std::array<float, numStates>& s) noexcept
    {
        ic1[band] = s[0], ic2[band] = s[1];
    }

    template <typename V> [[gnu::always_inline]] static void tick_wide (const V* c, V* s, V& x) noexcept
    {
        const V t0 = x - s[1];
        const V t1 = c[0] * t0 + c[1] * s[0];
        const V t2 = c[2] * t0 + c[0] * s[0];
        const V y = c[3] * x + c[4] * (s[0] + t1) + c[5] * (s[1] + t2);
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
        // One test covers all lanes: an infinity or NaN survives the additions, and opposite
        // infinities add up to NaN.
        float sum = 0.0f;
        for (std::size_t lane = 0; lane < numLanes; ++lane)
            sum += ic1[lane] + ic2[lane];
        return std::isfinite (sum);
    }

private:
    static constexpr NormalisedQ quality{0.17f, 6.0f, 0.2906795f};

    void
    store (int band, int channel, float gain0, float gain1, float gain2, float mix0, float mix1, float mix2) noexcept
    {
        if (!bandInModel (band, channel, NumBands))
            return;
        const int lane = band + channel;
        // With 8 bands, band 2 goes to lanes 2 and 10. The states are untouched, so a running
        // filter carries on under new settings.
        for (const std::size_t l : {std::size_t (lane), std::size_t (lane) + NumBands})
        {
            g0[l] = gain0;
            g1[l] = gain1;
            g2[l] = gain2;
            m0[l] = mix0;
            m1[l] = mix1;
            m2[l] = mix2;
        }
    }
};
} // namespace AnalogEQ
