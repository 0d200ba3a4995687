#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "qx_dsp_convolver/FFTProcessorVDSP.h"

namespace zk
{
// Convolves many inputs, each with its own short response, and sums the results: uniformly
// partitioned overlap-add at twice the block size, with the products of all inputs summed
// in the frequency domain so that one inverse transform serves them all. An input that is
// silent for a block skips its transform and products; what it received before keeps
// ringing out through the spectra still held. No added latency; nothing allocates once made.
class Summed_convolution
{
public:
    using FFT = qx::dsp::fft::FFTProcessorVDSP;

    Summed_convolution (int input_count, int block_size);

    // The response of one input, at the processing rate and level (any length; empty is silent).
    // Not while process runs.
    void set_response (int input, const float* samples, int length);

    // Writes one block into output: the sum over inputs of each input convolved with its response.
    // inputs has a channel per input; fed[k] false says channel k is silent in this block.
    void process (const juce::AudioBuffer<float>& inputs, const std::vector<bool>& fed, float* output);

    int get_block_size() const { return block_size; }

private:
    struct Input
    {
        std::vector<FFT::Spectrum> response; // one spectrum per partition
        std::vector<FFT::Spectrum> history;  // the latest input spectra, a ring indexed like `newest`
        std::vector<bool> held;              // history slot holds a transformed (not silent) block
        int silent_blocks = 0;               // blocks since the last fed one
    };

    int block_size;
    int partitions = 0; // the ring length: the most partitions of any response
    int newest = 0;     // ring slot of the current block
    std::unique_ptr<FFT> fft;
    FFT::Spectrum sum;
    std::vector<float> tail; // the second half of the last inverse transform
    std::vector<Input> inputs_state;
};
} // namespace zk
