/*
 * Wraps single-precision FFTW real transforms behind a split-complex spectrum and supplies the
 * multiply-accumulate used for convolution in the frequency domain. Forward goes from time_buffer
 * through the interleaved array into spectrum, and inverse takes the same path back, so each call
 * overwrites the previous contents of its destination. Plans are tied to the addresses of
 * time_buffer and interleaved, while spectrum is reached only by copying and may be swapped with
 * another of equal size. One object must not run two transforms at once, since they share these
 * buffers.
 */
#include "FFTProcessorVDSP.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <mutex>
#include <new>

#include <fftw3.h>

namespace qx::dsp::fft
{
namespace
{
    constexpr std::align_val_t spectrum_alignment{32};

    float* allocate_aligned (size_t count)
    {
        // At least one float is requested, so even an empty spectrum owns non-null arrays until it
        // is moved from.
        auto* data =
            static_cast<float*> (::operator new[] (std::max<size_t> (count, 1) * sizeof (float), spectrum_alignment));
        std::fill_n (data, count, 0.0f);
        return data;
    }

    // Memory from the aligned operator new[] must be released with the same alignment argument.
    void free_aligned (float* data)
    {
        ::operator delete[] (data, spectrum_alignment);
    }

    // FFTW's planner is not thread-safe; executing plans is.
    std::mutex& planner_mutex()
    {
        // Being a function-local static, the mutex is created on first use, and that
        // initialisation is itself thread-safe.
        static std::mutex mutex;
        return mutex;
    }
} // namespace

FFTProcessorVDSP::Spectrum::Spectrum (size_t element_count)
    : re (allocate_aligned (element_count)), im (allocate_aligned (element_count)), size (element_count)
{
}

FFTProcessorVDSP::Spectrum::Spectrum (const Spectrum& other) : Spectrum (other.size)
{
    std::copy_n (other.re, size, re);
    std::copy_n (other.im, size, im);
}

FFTProcessorVDSP::Spectrum::Spectrum (Spectrum&& other) noexcept : re (other.re), im (other.im), size (other.size)
{
    other.re = nullptr;
    other.im = nullptr;
    other.size = 0;
}

FFTProcessorVDSP::Spectrum& FFTProcessorVDSP::Spectrum::operator= (const Spectrum& other)
{
    if (this == &other)
        return *this;
    if (size != other.size)
    {
        // Both arrays are allocated before the old ones are released, so a throwing allocation
        // leaves this spectrum's contents as they were.
        auto* new_re = allocate_aligned (other.size);
        auto* new_im = allocate_aligned (other.size);
        release();
        re = new_re;
        im = new_im;
        size = other.size;
    }
    std::copy_n (other.re, size, re);
    std::copy_n (other.im, size, im);
    return *this;
}

FFTProcessorVDSP::Spectrum& FFTProcessorVDSP::Spectrum::operator= (Spectrum&& other) noexcept
{
    // Without this test a self-move would free the arrays and then keep pointers to them.
    if (this != &other)
    {
        release();
        re = other.re;
        im = other.im;
        size = other.size;
        other.re = nullptr;
        other.im = nullptr;
        other.size = 0;
    }
    return *this;
}

FFTProcessorVDSP::Spectrum::~Spectrum()
{
    release();
}

void FFTProcessorVDSP::Spectrum::clear()
{
    std::fill_n (re, size, 0.0f);
    std::fill_n (im, size, 0.0f);
}

// Leaves `size` unchanged, so callers that go on using the object must set it together with the
// new pointers. Null pointers, as left by a move, are skipped.
void FFTProcessorVDSP::Spectrum::release()
{
    if (re != nullptr)
        free_aligned (re);
    if (im != nullptr)
        free_aligned (im);
    re = nullptr;
    im = nullptr;
}

// A size of 0 skips the logarithm, whose result of minus infinity could not be converted to
// size_t. The spectrum gets n/2 + 2 elements, which for n = 2P is the P + 2 that Convolution_stage
// gives its own spectra, so the two can be swapped.
FFTProcessorVDSP::FFTProcessorVDSP (size_t size_, bool announce)
    : size (size_), log2_size (size_ > 0 ? static_cast<size_t> (std::log2 (static_cast<float> (size_))) : 0),
      time_buffer (size_), spectrum (size_ / 2 + 2)
{
    if (announce)
        std::cout << "planing size " << size << "( 2^" << log2_size << " )" << std::endl;
    // Room for the n/2 + 1 complex bins of a real transform, as pairs of floats: n = 8 needs 10
    // floats.
    interleaved = fftwf_alloc_real (2 * (size / 2 + 1));
    // The packed layout needs a Nyquist bin: odd sizes and sizes below 2 get no plans.
    if (size >= 2 && size % 2 == 0)
    {
        // The lock covers the time limit as well, which is a global planner setting.
        const std::lock_guard<std::mutex> lock (planner_mutex());
        auto* complex = reinterpret_cast<fftwf_complex*> (interleaved);
        // Measured plans run up to twice as fast as estimated ones; the time limit keeps the first
        // plan of a size short (FFTW remembers it for later ones), as plans are made while building convolvers.
        fftwf_set_timelimit (0.02);
        // The plan keeps both addresses, so time_buffer must not be resized or swapped away later.
        forward_plan = fftwf_plan_dft_r2c_1d (static_cast<int> (size), time_buffer.data(), complex, FFTW_MEASURE);
        inverse_plan = fftwf_plan_dft_c2r_1d (static_cast<int> (size), complex, time_buffer.data(), FFTW_MEASURE);
    }
    // Measuring wrote into the buffers.
    std::fill (time_buffer.begin(), time_buffer.end(), 0.0f);
    // Needed without plans too, because fftwf_alloc_real returns uninitialised memory.
    std::fill_n (interleaved, 2 * (size / 2 + 1), 0.0f);
    if (announce)
        std::cout << "[done]" << std::endl;
}

FFTProcessorVDSP::~FFTProcessorVDSP()
{
    // Destroying a plan touches shared planner state, so it takes the same lock as creating one.
    const std::lock_guard<std::mutex> lock (planner_mutex());
    if (forward_plan != nullptr)
        fftwf_destroy_plan (forward_plan);
    if (inverse_plan != nullptr)
        fftwf_destroy_plan (inverse_plan);
    fftwf_free (interleaved);
}

// Overwrites time_buffer, including any earlier inverse result; that is why Convolution_stage
// saves its tail before calling this.
void FFTProcessorVDSP::forward (const float* samples, size_t count)
{
    count = std::min (count, size);
    // The caller may fill time_buffer itself and pass its pointer, in which case nothing needs
    // copying.
    if (samples != time_buffer.data())
        std::copy_n (samples, count, time_buffer.data());
    std::fill (time_buffer.begin() + static_cast<std::ptrdiff_t> (count), time_buffer.end(), 0.0f);
    if (forward_plan == nullptr)
        return;

    fftwf_execute (forward_plan);

    // Split, doubled, with Nyquist (bin n/2) packed into the imaginary part of bin 0.
    const size_t half = size / 2;
    const float* __restrict complex = interleaved;
    float* __restrict re = spectrum.re;
    float* __restrict im = spectrum.im;
    for (size_t i = 0; i < half; ++i)
    {
        re[i] = 2.0f * complex[2 * i];
        im[i] = 2.0f * complex[2 * i + 1];
    }
    // Must follow the loop, which has just stored the zero imaginary part of DC here. For n = 8,
    // bins 0 to 3 fill elements 0 to 3, bin 4 goes into im[0], and elements 4 and 5 are the zeroed
    // spares.
    im[0] = 2.0f * complex[2 * half];
    re[half] = im[half] = 0.0f;
    re[half + 1] = im[half + 1] = 0.0f;
}

void FFTProcessorVDSP::inverse()
{
    if (inverse_plan == nullptr)
        return;
    const size_t half = size / 2;
    // FFTW's complex-to-real transform may destroy its input; working on this copy leaves spectrum
    // intact.
    float* __restrict complex = interleaved;
    const float* __restrict re = spectrum.re;
    const float* __restrict im = spectrum.im;
    for (size_t i = 0; i < half; ++i)
    {
        complex[2 * i] = re[i];
        complex[2 * i + 1] = im[i];
    }
    // The loop put Nyquist into the imaginary part of DC. It is cleared here and moved to the last
    // bin, since both bins of a real signal are purely real.
    complex[1] = 0.0f;
    complex[2 * half] = im[0];
    complex[2 * half + 1] = 0.0f;
    fftwf_execute (inverse_plan);
}

void FFTProcessorVDSP::get_magnitudes (const Spectrum& s, std::vector<float>& out)
{
    out.resize (s.size);
    // The factor 0.5 undoes the doubling in forward: a bin of 3 + 4i is stored as 6 + 8i and gives
    // 5.
    for (size_t i = 0; i < s.size; ++i)
        out[i] = 0.5f * std::sqrt (s.re[i] * s.re[i] + s.im[i] * s.im[i]);
}

// Working on a range lets a caller split one product into pieces run at different times; adjoining
// ranges that together cover the spectrum add up to the full product. With both factors doubled by
// forward the result is four times the true product, which Convolution_stage's 0.25 scale cancels.
void FFTProcessorVDSP::multiply_add (Spectrum& acc, const Spectrum& a, const Spectrum& b, size_t from, size_t to)
{
    // An end beyond the shortest spectrum is cut back, and an empty range does nothing.
    to = std::min ({to, acc.size, a.size, b.size});
    if (from >= to)
        return;

    float* __restrict acc_re = acc.re;
    float* __restrict acc_im = acc.im;
    const float* __restrict a_re = a.re;
    const float* __restrict a_im = a.im;
    const float* __restrict b_re = b.re;
    const float* __restrict b_im = b.im;

    size_t i = from;
    if (from == 0)
    {
        // Packed element 0: DC and Nyquist are independent real values.
        const float dc = a_re[0] * b_re[0];
        // Treated as a complex number, element 0 would mix DC with Nyquist. Only the range
        // starting at 0 contains it; others go straight to the loop.
        const float nyquist = a_im[0] * b_im[0];
        acc_re[0] += dc;
        acc_im[0] += nyquist;
        i = 1;
    }
    for (; i < to; ++i)
    {
        // The product is rounded to float before it is added, as a separate product pass would.
        const float product_re = a_re[i] * b_re[i] - a_im[i] * b_im[i];
        const float product_im = a_re[i] * b_im[i] + a_im[i] * b_re[i];
        acc_re[i] += product_re;
        acc_im[i] += product_im;
    }
}
} // namespace qx::dsp::fft
