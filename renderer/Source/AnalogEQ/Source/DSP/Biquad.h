/*
 * Turns each band's type, frequency, Q and gain into the five coefficients of a second-order
 * filter and runs the filters sample by sample. The design methods work in double precision and
 * end in one routine that narrows the results to float and writes them to the band's two lanes.
 * Filtering reads those rows and moves only the four state rows, so new coefficients take effect
 * without clearing the signal history. The step exists for one lane, for four bands in a register
 * and for several channels at once; the order of its terms must stay equal in all of them, or
 * their results stop matching to the bit.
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
// Direct-form-I biquads, one per band. Every row holds 2 * NumBands lanes: lanes 0..N-1 are the
// main chain, lanes N..2N-1 the reference chain used by audition; setting a band writes both.
template <std::size_t NumBands, std::size_t NumChannels> class Biquad
{
public:
    static_assert (NumChannels == 1, "one main and one reference lane per band");
    static constexpr std::size_t numBands = NumBands;
    static constexpr std::size_t numLanes = 2 * NumBands;
    using Row = std::array<float, numLanes>;

    // Normalised coefficients (a0 = 1).
    Row b0{}, b1{}, b2{}, a1{}, a2{};
    // Last two inputs and outputs of each lane.
    Row x1{}, x2{}, y1{}, y2{};

    // Picks the design for a band and writes coefficients only; the lane states carry on from the
    // previous settings. Until a band is set its coefficients are zero, so it puts out silence
    // rather than its input.
    void set (int band, int channel, Type type, float frequency, float sampleRate, float q, float gainDb) noexcept
    {
        if (!usableBandInputs (frequency, sampleRate, q, gainDb))
        {
            store (band, channel, 1.0, 0.0, 0.0, 0.0, 0.0);
            return;
        }

        // Half the sample rate becomes 1: 12000 Hz at 48000 Hz gives 0.5. Frequencies beyond
        // either end land exactly on 0 or 1, which the designs answer with a plain gain instead of
        // a filter.
        const float f = std::clamp (2.0f * frequency / sampleRate, 0.0f, 1.0f);
        switch (type)
        {
        case LowPass:
            setLow (band, channel, f, q);
            break;
        case BandPass:
            setBand (band, channel, f, q);
            break;
        case HighPass:
            setHigh (band, channel, f, q);
            break;
        case Notch:
            setNotch (band, channel, f, q);
            break;
        case Peak:
        case Bell:
            setBell (band, channel, f, q, gainDb);
            break;
        case LowShelf:
            setLowShelf (band, channel, f, q, gainDb);
            break;
        case HighShelf:
            setHighShelf (band, channel, f, q, gainDb);
            break;
        // A value that is no band type leaves the band's former coefficients in place.
        case Count:
        default:
            break;
        }
    }

    // f is the frequency relative to half the sample rate (1 = Nyquist); q the normalised Q.
    void setLow (int band, int channel, double f, double q) noexcept
    {
        // With the cutoff at Nyquist everything passes, and at zero nothing does.
        if (f >= 1.0)
            return store (band, channel, 1.0, 0.0, 0.0, 0.0, 0.0);
        if (f <= 0.0)
            return store (band, channel, 0.0, 0.0, 0.0, 0.0, 0.0);
        const auto c = resonantSection (f, q);
        // This scale makes the gain at DC exactly 1: the numerator sums to 8 * alpha, the
        // denominator to 2 * (0.5 + beta - gamma), which is the same number.
        const double alpha = (0.5 + c.beta - c.gamma) * 0.25;
        storeNormalised (band, channel, 2.0 * alpha, 4.0 * alpha, 2.0 * alpha, -2.0 * c.gamma, 2.0 * c.beta);
    }

    void setHigh (int band, int channel, double f, double q) noexcept
    {
        if (f >= 1.0)
            return store (band, channel, 0.0, 0.0, 0.0, 0.0, 0.0);
        if (f <= 0.0)
            return store (band, channel, 1.0, 0.0, 0.0, 0.0, 0.0);
        const auto c = resonantSection (f, q);
        // Same denominator as the low pass, but gamma is added here because the gain has to be 1
        // at Nyquist, where the odd coefficients change sign.
        const double alpha = (0.5 + c.beta + c.gamma) * 0.25;
        storeNormalised (band, channel, 2.0 * alpha, -4.0 * alpha, 2.0 * alpha, -2.0 * c.gamma, 2.0 * c.beta);
    }

    void setBand (int band, int channel, double f, double q) noexcept
    {
        // The Q test comes before the frequency test, so a Q of zero, an endlessly wide band,
        // passes the signal even at the frequency limits. Written as a negation, it also catches
        // NaN.
        const double bandwidthQ = mapQ (q);
        if (!(bandwidthQ > 0.0))
            return store (band, channel, 1.0, 0.0, 0.0, 0.0, 0.0);
        if (f <= 0.0 || f >= 1.0)
            return store (band, channel, 0.0, 0.0, 0.0, 0.0, 0.0);
        const auto w = angle (f);
        // At f 0.5 and a mapped Q of 1 the sine is 1 and alpha 0.5, so after division by 1.5 both
        // b0 and a2 are about 0.333. The gain at the centre is 1 for any Q.
        const double alpha = w.sn / (2.0 * bandwidthQ);
        store (band, channel, alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * w.cs, 1.0 - alpha);
    }

    void setNotch (int band, int channel, double f, double q) noexcept
    {
        // The band pass's limits turned round: an endlessly wide notch silences the signal, while
        // one at zero or Nyquist removes nothing.
        const double bandwidthQ = mapQ (q);
        if (!(bandwidthQ > 0.0))
            return store (band, channel, 0.0, 0.0, 0.0, 0.0, 0.0);
        if (f <= 0.0 || f >= 1.0)
            return store (band, channel, 1.0, 0.0, 0.0, 0.0, 0.0);
        const auto w = angle (f);
        const double alpha = w.sn / (2.0 * bandwidthQ);
        store (band, channel, 1.0, -2.0 * w.cs, 1.0, 1.0 + alpha, -2.0 * w.cs, 1.0 - alpha);
    }

    void setBell (int band, int channel, double f, double q, double gainDb) noexcept
    {
        // A is the square root of the linear gain, hence the 40: 6 dB gives about 1.41, and A * A
        // about 2. The numerator holds alpha * A and the denominator alpha / A, so their ratio at
        // the centre is the full A * A.
        const double A = std::pow (10.0, gainDb / 40.0);
        const double bandwidthQ = mapQ (q);
        if (!(bandwidthQ > 0.0))
            return store (band, channel, A * A, 0.0, 0.0, 0.0, 0.0);
        if (f <= 0.0 || f >= 1.0)
            return store (band, channel, 1.0, 0.0, 0.0, 0.0, 0.0);
        const auto w = angle (f);
        const double alpha = w.sn / (2.0 * bandwidthQ);
        store (band,
               channel,
               1.0 + alpha * A,
               -2.0 * w.cs,
               1.0 - alpha * A,
               1.0 + alpha / A,
               -2.0 * w.cs,
               1.0 - alpha / A);
    }

    // Also the presence filter's shelf: q 0.5 gives the slope S = 1 (1.0000001 in single precision).
    void setLowShelf (int band, int channel, double f, double q, double gainDb) noexcept
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        // A corner at Nyquist puts the whole spectrum on the shelf, so the band becomes a plain
        // gain of A * A; a corner at zero leaves nothing to boost or cut.
        if (f >= 1.0)
            return store (band, channel, A * A, 0.0, 0.0, 0.0, 0.0);
        if (f <= 0.0)
            return store (band, channel, 1.0, 0.0, 0.0, 0.0, 0.0);
        const auto s = shelf (f, q, A);
        store (band,
               channel,
               A * ((A + 1.0) - (A - 1.0) * s.cs + s.r),
               2.0 * A * ((A - 1.0) - (A + 1.0) * s.cs),
               A * ((A + 1.0) - (A - 1.0) * s.cs - s.r),
               (A + 1.0) + (A - 1.0) * s.cs + s.r,
               -2.0 * ((A - 1.0) + (A + 1.0) * s.cs),
               (A + 1.0) + (A - 1.0) * s.cs - s.r);
    }

    void setHighShelf (int band, int channel, double f, double q, double gainDb) noexcept
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        f = std::clamp (f, 0.0, 1.0);
        if (f >= 1.0)
            return store (band, channel, 1.0, 0.0, 0.0, 0.0, 0.0);
        if (f <= 0.0)
            return store (band, channel, A * A, 0.0, 0.0, 0.0, 0.0);
        // The low shelf's formulas with the sign of the cosine and of both odd coefficients
        // flipped, which moves the gain of A * A from DC to Nyquist.
        const auto s = shelf (f, q, A);
        store (band,
               channel,
               A * ((A + 1.0) + (A - 1.0) * s.cs + s.r),
               -2.0 * A * ((A - 1.0) + (A + 1.0) * s.cs),
               A * ((A + 1.0) + (A - 1.0) * s.cs - s.r),
               (A + 1.0) - (A - 1.0) * s.cs + s.r,
               2.0 * ((A - 1.0) - (A + 1.0) * s.cs),
               (A + 1.0) - (A - 1.0) * s.cs - s.r);
    }

    float tick_lane (std::size_t lane, float x) noexcept
    {
        const float y =
            b0[lane] * x + b1[lane] * x1[lane] + b2[lane] * x2[lane] - a1[lane] * y1[lane] - a2[lane] * y2[lane];
        // The older sample must move on before the newer one overwrites it, and both only after y
        // has been computed from the old values.
        x2[lane] = x1[lane];
        x1[lane] = x;
        y2[lane] = y1[lane];
        y1[lane] = y;
        return y;
    }

    // The main chain held in vector registers for a run of steps; same arithmetic as tick_lane.
    struct MainLanes
    {
        MainRow<NumBands> b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    // The registers are a copy: between this call and store_main_lanes the rows are stale, so
    // neither tick_lane nor a coefficient change on the main chain may come in between.
    MainLanes load_main_lanes() const noexcept
    {
        using R = MainRow<NumBands>;
        return {R::load (b0),
                R::load (b1),
                R::load (b2),
                R::load (a1),
                R::load (a2),
                R::load (x1),
                R::load (x2),
                R::load (y1),
                R::load (y2)};
    }

    void store_main_lanes (const MainLanes& m) noexcept
    {
        // Only the states go back, since tick_vector never alters the coefficients.
        m.x1.store (x1);
        m.x2.store (x2);
        m.y1.store (y1);
        m.y2.store (y2);
    }

    // Advances four neighbouring bands by one step, with lane i of vector k holding band 4 * k +
    // i. Each lane needs its own band's input, so the caller staggers the samples.
    static Float4 tick_vector (MainLanes& m, std::size_t k, Float4 x) noexcept
    {
        const Float4 y = m.b0.v[k] * x + m.b1.v[k] * m.x1.v[k] + m.b2.v[k] * m.x2.v[k] - m.a1.v[k] * m.y1.v[k] -
                         m.a2.v[k] * m.y2.v[k];
        m.x2.v[k] = m.x1.v[k];
        m.x1.v[k] = x;
        m.y2.v[k] = m.y1.v[k];
        m.y1.v[k] = y;
        return y;
    }

    // One band of the main chain with other channels' filters side by side, one per vector lane:
    // its coefficients, its state, and a step with the arithmetic of tick_lane.
    static constexpr std::size_t numCoefficients = 5;
    static constexpr std::size_t numStates = 4;

    // The order here is the one tick_wide indexes as c[0] to c[4]; change both together.
    std::array<float, numCoefficients> coefficients (std::size_t band) const noexcept
    {
        return {b0[band], b1[band], b2[band], a1[band], a2[band]};
    }

    // Order x1, x2, y1, y2, as tick_wide and set_state expect it. Only the main lane is read, not
    // the reference lane.
    std::array<float, numStates> state (std::size_t band) const noexcept
    {
        return {x1[band], x2[band], y1[band], y2[band]};
    }

    void set_state (std::size_t band, const std::array<float, numStates>& s) noexcept
    {
        x1[band] = s[0], x2[band] = s[1], y1[band] = s[2], y2[band] = s[3];
    }

    // Replaces x by the output, so that calls for successive bands chain in series on the same
    // variable.
    template <typename V> [[gnu::always_inline]] static void tick_wide (const V* c, V* s, V& x) noexcept
    {
        const V y = c[0] * x + c[1] * s[0] + c[2] * s[1] - c[3] * s[2] - c[4] * s[3];
        s[1] = s[0];
        s[0] = x;
        s[3] = s[2];
        s[2] = y;
        x = y;
    }

    // Clears the history of both chains and keeps the coefficients.
    void reset_state() noexcept
    {
        for (auto* row : {&x1, &x2, &y1, &y2})
            row->fill (0.0f);
    }

    // The plain chain's lanes hold nothing: silence in gives silence out and leaves them so.
    bool main_state_is_zero() const noexcept
    {
        // The reference lanes are left out because the plain chain does not run them. NaN compares
        // unequal to zero, so a broken lane does not count as empty.
        for (std::size_t lane = 0; lane < numBands; ++lane)
            if (x1[lane] != 0.0f || x2[lane] != 0.0f || y1[lane] != 0.0f || y2[lane] != 0.0f)
                return false;
        return true;
    }

    bool state_is_finite() const noexcept
    {
        // One sum replaces a test per value: an infinity or NaN in any lane of either chain
        // carries through to the end, and opposite infinities add up to NaN. Finite values so
        // large that the sum overflows are reported as not finite too.
        float sum = 0.0f;
        for (std::size_t lane = 0; lane < numLanes; ++lane)
            sum += x1[lane] + x2[lane] + y1[lane] + y2[lane];
        return std::isfinite (sum);
    }

private:
    // Q-like quantities of the band types, on the knob's skewed ranges.
    static constexpr NormalisedQ resonanceDb{0.0f, 18.0f, 0.13347833f};
    static constexpr NormalisedQ bandwidth{0.0f, 18.0f, 0.2141362f};
    static constexpr NormalisedQ shelfSlope{0.1f, 3.0f, 0.5923974f};

    // Below this Q the band-pass denominators round to a2 = -1 in single precision, which puts a
    // pole on or outside the unit circle; the response there is already indistinguishable.
    static constexpr double smallestBandwidthQ = 1.0e-4;

    struct Angle
    {
        double sn, cs;
    };

    struct Resonance
    {
        double beta, gamma;
    };

    struct Shelf
    {
        double cs, r;
    };

    static Angle angle (double f) noexcept
    {
        // The constant is pi rounded to float and then widened; a double-precision pi would shift
        // the low bits of the coefficients.
        const double theta = static_cast<double> (3.1415927f) * f;
        return {std::sin (theta), std::cos (theta)};
    }

    // Lifts tiny positive values to the smallest usable Q but lets zero through, so the callers
    // can still see it and choose their plain gain.
    static double mapQ (double q) noexcept
    {
        const double value = bandwidth.map (static_cast<float> (q));
        return value > 0.0 ? std::max (value, smallestBandwidthQ) : value;
    }

    static Resonance resonantSection (double f, double q) noexcept
    {
        const auto w = angle (f);
        const double R = resonanceDb.map (static_cast<float> (q));
        const double g = std::pow (10.0, R * 0.05);
        // Needs g of at least 1, so R must not be negative, or the inner root gets a negative
        // argument. At 0 dB d is the square root of 2; it shrinks towards 0 as the resonance
        // grows, which brings beta nearer to 0.5 and the poles nearer to the unit circle.
        const double d = std::sqrt ((4.0 - std::sqrt (16.0 - 16.0 / (g * g))) * 0.5);
        const double h = w.sn * d / 2.0;
        const double beta = 0.5 * (1.0 - h) / (1.0 + h);
        return {beta, (0.5 + beta) * w.cs};
    }

    static Shelf shelf (double f, double q, double A) noexcept
    {
        const auto w = angle (f);
        const double S = shelfSlope.map (static_cast<float> (q));
        // With S at 1 the root's argument is 2 whatever the gain. Steeper slopes can push it below
        // zero, for example to about -0.83 for S 3 and A 4, and the limit at 0 keeps NaN out of
        // the coefficients.
        const double alpha = (w.sn / 2.0) * std::sqrt (std::max (0.0, (A + 1.0 / A) * (1.0 / S - 1.0) + 2.0));
        return {w.cs, 2.0 * std::sqrt (A) * alpha};
    }

    void storeNormalised (int band, int channel, double nb0, double nb1, double nb2, double na1, double na2) noexcept
    {
        // A band outside the model is ignored without a write, which keeps the lane indices below
        // inside the rows.
        if (!bandInModel (band, channel, NumBands))
            return;
        // With 8 bands, band 2 writes lanes 2 and 10, so the main and reference chains filter it
        // alike.
        for (const std::size_t lane : {std::size_t (band + channel), std::size_t (band + channel) + NumBands})
        {
            b0[lane] = static_cast<float> (nb0);
            b1[lane] = static_cast<float> (nb1);
            b2[lane] = static_cast<float> (nb2);
            a1[lane] = static_cast<float> (na1);
            a2[lane] = static_cast<float> (na2);
        }
    }

    void store (int band, int channel, double nb0, double nb1, double nb2, double na1, double na2) noexcept
    {
        storeNormalised (band, channel, nb0, nb1, nb2, na1, na2);
    }

    void store (int band, int channel, double nb0, double nb1, double nb2, double na0, double na1, double na2) noexcept
    {
        // Divides by a0 through a reciprocal in single precision, and the products are single
        // precision as well. Doing this in double would change the last bits of the stored
        // coefficients.
        const float n = 1.0f / static_cast<float> (na0);
        storeNormalised (band,
                         channel,
                         static_cast<float> (nb0) * n,
                         static_cast<float> (nb1) * n,
                         static_cast<float> (nb2) * n,
                         static_cast<float> (na1) * n,
                         static_cast<float> (na2) * n);
    }
};
} // namespace AnalogEQ
