/*
 * Convolves a signal block by block in the frequency domain, with the response cut into partitions
 * of one block each. The constructor transforms every partition once; each process call then
 * transforms one input block, multiplies the stored input spectra with the partitions and needs a
 * single inverse transform. Both work in the buffers the FFTW plans are bound to, and the input
 * ring and overlap carry over between calls, so an object serves one stream, in order.
 */
#include "Uniform_overlap_add.h"

#include <algorithm>

// Partitions are rounded up, so 48000 samples in blocks of 1024 give 47, and an empty response
// still gets one silent partition. The block size must not be zero.
Uniform_overlap_add::Uniform_overlap_add (const std::vector<float>& ir, size_t block_size_)
    : block_size (block_size_), bins (block_size_ + 1),
      partitions (std::max<size_t> ((ir.size() + block_size_ - 1) / block_size_, 1)), time (2 * block_size_),
      overlap (block_size_), spectrum (bins), sum (bins),
      ir_spectra (partitions, std::vector<std::complex<float>> (bins)),
      input_spectra (partitions, std::vector<std::complex<float>> (bins))
{
    auto* complex = reinterpret_cast<fftwf_complex*> (spectrum.data());
    // FFTW_MEASURE overwrites the arrays while planning, so both plans are made before the buffers
    // hold anything.
    forward_plan = fftwf_plan_dft_r2c_1d (static_cast<int> (2 * block_size), time.data(), complex, FFTW_MEASURE);
    inverse_plan = fftwf_plan_dft_c2r_1d (static_cast<int> (2 * block_size), complex, time.data(), FFTW_MEASURE);

    // The inverse is unnormalised: fold 1/(2B) into the response.
    const float scale = 1.0f / static_cast<float> (2 * block_size);
    for (size_t k = 0; k < partitions; ++k)
    {
        // Clears what the last partition left: the second half must be zero, and the final
        // partition may be short.
        std::fill (time.begin(), time.end(), 0.0f);
        for (size_t i = 0; i < block_size && k * block_size + i < ir.size(); ++i)
            time[i] = ir[k * block_size + i] * scale;
        fftwf_execute (forward_plan);
        ir_spectra[k] = spectrum;
    }
}

Uniform_overlap_add::~Uniform_overlap_add()
{
    fftwf_destroy_plan (forward_plan);
    fftwf_destroy_plan (inverse_plan);
}

void Uniform_overlap_add::process (float* samples)
{
    std::copy_n (samples, block_size, time.begin());
    std::fill (time.begin() + static_cast<std::ptrdiff_t> (block_size), time.end(), 0.0f);
    fftwf_execute (forward_plan);
    // The ring runs backwards, so newest + k is the block from k calls ago. Adding partitions
    // first keeps the unsigned index from wrapping below zero.
    newest = (newest + partitions - 1) % partitions;
    input_spectra[newest] = spectrum;

    std::fill (sum.begin(), sum.end(), std::complex<float>{});
    for (size_t k = 0; k < partitions; ++k)
    {
        const auto& input = input_spectra[(newest + k) % partitions];
        const auto& ir = ir_spectra[k];
        // Written out: std::complex's operator* takes a slow path for infinities.
        for (size_t i = 0; i < bins; ++i)
            sum[i] += std::complex<float> (input[i].real() * ir[i].real() - input[i].imag() * ir[i].imag(),
                                           input[i].real() * ir[i].imag() + input[i].imag() * ir[i].real());
    }
    // The inverse plan reads from spectrum and destroys its contents, which are already kept in
    // the ring.
    spectrum = sum;
    fftwf_execute (inverse_plan);
    for (size_t i = 0; i < block_size; ++i)
        samples[i] = time[i] + overlap[i];
    // The second half reaches into the next block and is added there.
    std::copy_n (time.begin() + static_cast<std::ptrdiff_t> (block_size), block_size, overlap.begin());
}
