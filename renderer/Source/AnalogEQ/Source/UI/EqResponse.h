#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "AnalogEQ/Source/DSP/AnalogEQType.h"
#include "AnalogEQ/Source/DSP/AudtitionableIIRFilterCascade.h"
#include "AnalogEQ/Source/DSP/Biquad.h"
#include "AnalogEQ/Source/DSP/SkfLinearTrapezoidalSin.h"
#include "AnalogEQ/Source/DSP/SvfLinearTrapezoidalSin.h"
#include "EqCurveGeometry.h"
#include "qx_dsp_convolver/FFTProcessorVDSP.h"

namespace AnalogEQ::Curve
{
// The EQ's frequency response as the display draws it: a chain of its own loaded with the
// band settings, a unit impulse run through it and the magnitudes of its FFT. Message thread.
template <std::size_t NumBands> class Response
{
public:
    Response() { impulse.resize (fftSize); }

    // The plain DFT magnitudes (N / 2 + 2 of them) of the chosen model (0 SVF, 1 SKF, else
    // biquad) loaded with bands at sampleRate; with auditionBand 0..NumBands - 1, of what that
    // band adds. Every run starts from a silent chain, so a curve never depends on the one
    // computed before it.
    const std::vector<float>&
    compute (int model, const std::array<Band, NumBands>& bands, float sampleRate, int auditionBand)
    {
        std::fill (impulse.begin(), impulse.end(), 0.0f);
        impulse[0] = 1.0f;
        if (model == 0)
            run (svf, bands, sampleRate, auditionBand);
        else if (model == 1)
            run (skf, bands, sampleRate, auditionBand);
        else
            run (biquad, bands, sampleRate, auditionBand);
        // Planned at the first curve: the EQ page is built at start, but seldom shown then.
        if (!fft)
            fft.emplace (fftSize);
        fft->forward (impulse.data(), impulse.size());
        qx::dsp::fft::FFTProcessorVDSP::get_magnitudes (fft->spectrum, magnitudes);
        return magnitudes;
    }

private:
    template <typename Cascade>
    void run (Cascade& cascade, const std::array<Band, NumBands>& bands, float sampleRate, int auditionBand)
    {
        cascade.model.reset_state();
        for (std::size_t band = 0; band < NumBands; ++band)
            cascade.model.set (int (band),
                               0,
                               static_cast<Type> (bands[band].type),
                               bands[band].frequency,
                               sampleRate,
                               bands[band].q,
                               bands[band].gain);
        float* channels[] = {impulse.data()};
        if (auditionBand >= 0 && auditionBand < int (NumBands))
            cascade.tick_audition (channels, int (impulse.size()), auditionBand, 0);
        else
            cascade.tick (channels, int (impulse.size()));
    }

    AudtitionableIIRFilterCascade<SvfLinearTrapezoidalSin<NumBands, 1>> svf{};
    AudtitionableIIRFilterCascade<SkfLinearTrapezoidalSin<NumBands, 1>> skf{};
    AudtitionableIIRFilterCascade<Biquad<NumBands, 1>> biquad{};
    std::vector<float> impulse;
    std::vector<float> magnitudes;
    std::optional<qx::dsp::fft::FFTProcessorVDSP> fft;
};
} // namespace AnalogEQ::Curve
