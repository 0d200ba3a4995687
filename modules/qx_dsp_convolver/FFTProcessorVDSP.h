#pragma once

#include <cstddef>
#include <vector>

struct fftwf_plan_s;

namespace qx::dsp::fft
{
// Real FFT of one power-of-two size n with its own time buffer and working spectrum.
// Packed layout: element 0 holds DC in re and Nyquist in im, elements 1 .. n/2-1 the
// bins; the working spectrum has two spare zero elements after them. Forward gives
// twice the DFT, inverse n times the inverse DFT, so forward then inverse is 2n x.
// Any even size works; odd sizes get no transform (forward only fills the time buffer).
class FFTProcessorVDSP
{
public:
    // Split-complex vector of 32-byte aligned arrays.
    class Spectrum
    {
    public:
        explicit Spectrum (size_t element_count = 0);
        Spectrum (const Spectrum& other);
        Spectrum (Spectrum&& other) noexcept;
        // Reuses its arrays when the sizes match, so copying between equal spectra never allocates.
        Spectrum& operator= (const Spectrum& other);
        Spectrum& operator= (Spectrum&& other) noexcept;
        ~Spectrum();

        void clear();

        float* re = nullptr;
        float* im = nullptr;
        size_t size = 0;

    private:
        void release();
    };

    // Name of this processor kind in the planner's cost cache.
    static constexpr const char* kind_name = "v";

    // Writes two set-up lines to standard output when announce is true (a renderer build
    // makes hundreds of these, so it is off unless asked for).
    explicit FFTProcessorVDSP (size_t size, bool announce = false);
    ~FFTProcessorVDSP();
    FFTProcessorVDSP (const FFTProcessorVDSP&) = delete;
    FFTProcessorVDSP& operator= (const FFTProcessorVDSP&) = delete;

    // Transforms count samples (at most n) followed by zeros into spectrum.
    void forward (const float* samples, size_t count);
    // Transforms spectrum back into time_buffer.
    void inverse();

    static void get_magnitudes (const Spectrum& s, std::vector<float>& out);
    // acc[i] += a[i] * b[i] for from <= i < to; element 0 multiplies DC and Nyquist separately.
    // acc must not share storage with a or b.
    static void multiply_add (Spectrum& acc, const Spectrum& a, const Spectrum& b, size_t from, size_t to);

    size_t size;
    size_t log2_size;
    std::vector<float> time_buffer;
    Spectrum spectrum;

private:
    // FFTW's vectorised codelets work on interleaved complex data; this is its side of the transforms.
    float* interleaved = nullptr;
    fftwf_plan_s* forward_plan = nullptr;
    fftwf_plan_s* inverse_plan = nullptr;
};
} // namespace qx::dsp::fft
