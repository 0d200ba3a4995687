#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include <fftw3.h>

// Baseline for the benchmarks: plain uniformly partitioned overlap-add on FFTW, one
// partition per block, every product done in the block that needs it.
class Uniform_overlap_add
{
public:
    Uniform_overlap_add (const std::vector<float>& ir, size_t block_size);
    ~Uniform_overlap_add();
    Uniform_overlap_add (const Uniform_overlap_add&) = delete;
    Uniform_overlap_add& operator= (const Uniform_overlap_add&) = delete;

    // Replaces block_size samples by their convolution.
    void process (float* samples);

private:
    size_t block_size;
    size_t bins;
    size_t partitions;
    std::vector<float> time;
    std::vector<float> overlap;
    std::vector<std::complex<float>> spectrum;
    std::vector<std::complex<float>> sum;
    std::vector<std::vector<std::complex<float>>> ir_spectra;
    std::vector<std::vector<std::complex<float>>> input_spectra; // ring, newest at `newest`
    size_t newest = 0;
    fftwf_plan forward_plan;
    fftwf_plan inverse_plan;
};
