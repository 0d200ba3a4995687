/*
 * Runs all its transforms in place on one shared buffer, to which both plans are bound. Each
 * public transform method fills that buffer, transforms it and copies the result out, so a call
 * destroys what the previous one left there. One object must therefore not be used from two
 * threads at once. The onset delay is built from the other two methods: it compares a response
 * with the minimum-phase version made from its own magnitude.
 */
#include "Minimum_phase.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvn::hrir
{
Minimum_phase::Minimum_phase (std::size_t size_) : transform_size (size_)
{
    data = fftw_alloc_complex (transform_size);
    if (data == nullptr)
        throw std::bad_alloc();
    // Estimated plans: the same plan, and so the same bytes, on every run.
    const int n = static_cast<int> (transform_size);
    forward_plan = fftw_plan_dft_1d (n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    inverse_plan = fftw_plan_dft_1d (n, data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
}

Minimum_phase::~Minimum_phase()
{
    fftw_destroy_plan (forward_plan);
    fftw_destroy_plan (inverse_plan);
    fftw_free (data);
}

void Minimum_phase::forward()
{
    fftw_execute (forward_plan);
}

// FFTW does not normalise, so a forward and an inverse run would multiply the data by
// transform_size without this scaling.
void Minimum_phase::inverse()
{
    fftw_execute (inverse_plan);
    const double scale = 1.0 / static_cast<double> (transform_size);
    for (std::size_t i = 0; i < transform_size; ++i)
    {
        data[i][0] *= scale;
        data[i][1] *= scale;
    }
}

std::vector<double> Minimum_phase::magnitude (const std::vector<double>& response)
{
    // At least half the buffer is then zeros, which leaves room for the correlation in
    // onset_delay.
    if (response.size() > transform_size / 2)
        throw std::invalid_argument ("response longer than half the transform");
    for (std::size_t i = 0; i < transform_size; ++i)
    {
        data[i][0] = i < response.size() ? response[i] : 0.0;
        data[i][1] = 0.0;
    }
    forward();
    // The input is real, so the upper bins mirror the lower ones and size / 2 + 1 values hold
    // everything.
    std::vector<double> result (transform_size / 2 + 1);
    for (std::size_t k = 0; k < result.size(); ++k)
        result[k] = std::hypot (data[k][0], data[k][1]);
    return result;
}

// Expects transform_size / 2 + 1 magnitudes, as magnitude() returns them. The phase is not given
// but follows from the logarithm of the magnitude.
std::vector<double> Minimum_phase::response (const std::vector<double>& magnitude)
{
    const std::size_t half = transform_size / 2;
    // A floor 120 dB under the peak keeps the logarithm finite at spectral zeros.
    const double floor = std::max (*std::max_element (magnitude.begin(), magnitude.end()) * 1.0e-6, 1.0e-30);
    for (std::size_t k = 0; k <= half; ++k)
    {
        data[k][0] = std::log (std::max (magnitude[k], floor));
        data[k][1] = 0.0;
        if (k > 0 && k < half)
        {
            // The mirrored bins make the log spectrum even, so its inverse transform is real.
            data[transform_size - k][0] = data[k][0];
            data[transform_size - k][1] = 0.0;
        }
    }
    inverse(); // real cepstrum
    // Fold the anti-causal half onto the causal half.
    for (std::size_t n = 1; n < half; ++n)
    {
        data[n][0] *= 2.0;
        data[n][1] = 0.0;
    }
    data[0][1] = 0.0;
    data[half][1] = 0.0;
    for (std::size_t n = half + 1; n < transform_size; ++n)
        data[n][0] = data[n][1] = 0.0;
    forward();
    for (std::size_t k = 0; k < transform_size; ++k)
    {
        // After folding, the real part is still the log magnitude and the imaginary part is the
        // minimum phase; together they give the complex spectrum.
        const double gain = std::exp (data[k][0]);
        const double phase = data[k][1];
        data[k][0] = gain * std::cos (phase);
        data[k][1] = gain * std::sin (phase);
    }
    inverse();
    std::vector<double> result (transform_size);
    for (std::size_t n = 0; n < transform_size; ++n)
        result[n] = data[n][0];
    return result;
}

double Minimum_phase::onset_delay (const std::vector<double>& response_)
{
    // Must finish before the spectra are taken, as both calls overwrite the shared buffer.
    const std::vector<double> minimum = response (magnitude (response_));

    std::vector<double> spectrum_a (2 * transform_size), spectrum_b (2 * transform_size);
    auto transform_into = [this] (const std::vector<double>& samples, std::vector<double>& spectrum)
    {
        for (std::size_t i = 0; i < transform_size; ++i)
        {
            // The minimum-phase response fills the whole transform, so its second half is dropped
            // here; otherwise the circular correlation would wrap round.
            data[i][0] = i < samples.size() && i < transform_size / 2 ? samples[i] : 0.0;
            data[i][1] = 0.0;
        }
        forward();
        for (std::size_t i = 0; i < transform_size; ++i)
        {
            spectrum[2 * i] = data[i][0];
            spectrum[2 * i + 1] = data[i][1];
        }
    };
    transform_into (response_, spectrum_a);
    transform_into (minimum, spectrum_b);
    for (std::size_t i = 0; i < transform_size; ++i)
    {
        // A times the conjugate of B: correlation of the response against the minimum phase.
        const double ar = spectrum_a[2 * i], ai = spectrum_a[2 * i + 1];
        const double br = spectrum_b[2 * i], bi = spectrum_b[2 * i + 1];
        data[i][0] = ar * br + ai * bi;
        data[i][1] = ai * br - ar * bi;
    }
    inverse();

    // Only lags from 0 to half the transform are physical onsets.
    std::size_t best = 0;
    // Negative lags sit in the upper half and are skipped. The strict comparison keeps the
    // earliest of equal peaks.
    for (std::size_t lag = 1; lag < transform_size / 2; ++lag)
        if (data[lag][0] > data[best][0])
            best = lag;
    double refined = static_cast<double> (best);
    if (best > 0 && best + 1 < transform_size)
    {
        const double before = data[best - 1][0], at = data[best][0], after = data[best + 1][0];
        const double curvature = before - 2.0 * at + after;
        // The shift leans towards the higher neighbour: values 0.6, 1.0 and 0.8 have a curvature
        // of -0.6 and move the peak by about 0.17. A peak at lag 0 has no lower neighbour and
        // stays whole.
        if (curvature < 0.0)
            refined += std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5);
    }
    return refined;
}
} // namespace orvn::hrir
