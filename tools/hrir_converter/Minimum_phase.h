#pragma once

#include <cstddef>
#include <vector>

#include <fftw3.h>

namespace orvn::hrir
{
// Splits impulse responses into a magnitude response and an onset delay, and builds
// minimum-phase responses from magnitudes (real cepstrum, folded). Works on transforms of
// a fixed size, zero-padded well past the responses so that the cepstrum barely aliases.
class Minimum_phase
{
public:
    explicit Minimum_phase (std::size_t transform_size);
    ~Minimum_phase();
    Minimum_phase (const Minimum_phase&) = delete;
    Minimum_phase& operator= (const Minimum_phase&) = delete;

    // |H| at bins 0 .. size/2.
    std::vector<double> magnitude (const std::vector<double>& response);

    // The minimum-phase response of that magnitude, size() samples.
    std::vector<double> response (const std::vector<double>& magnitude);

    // Samples by which the response lags its own minimum-phase version: the peak of their
    // cross-correlation, refined by a parabola through its neighbours.
    double onset_delay (const std::vector<double>& response);

    std::size_t size() const { return transform_size; }

private:
    void forward();
    void inverse();

    std::size_t transform_size;
    fftw_complex* data;
    fftw_plan forward_plan;
    fftw_plan inverse_plan;
};
} // namespace orvn::hrir
