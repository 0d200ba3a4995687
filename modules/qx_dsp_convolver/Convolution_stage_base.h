#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace qx::dsp
{
// One segment of an impulse response convolved with uniform partitions of one size.
class Convolution_stage_base
{
public:
    virtual ~Convolution_stage_base() = default;
    // Appends one partition of the response: the first partition_size samples of channel 0.
    virtual void add_ir_block (const juce::AudioBuffer<float>& block, int channel) = 0;
    // Number of response partitions held.
    virtual size_t size() const = 0;
    // Partition size in samples.
    virtual size_t buffer_size() const = 0;
    // Adds the stage's contribution for the samples of in[in_channel] to out[out_channel];
    // both have the same length, at most one block.
    virtual void process_block (const juce::AudioBuffer<float>& in,
                                int in_channel,
                                juce::AudioBuffer<float>& out,
                                int out_channel) = 0;
    // A stage with the same response partitions and a fresh state of its own.
    virtual std::shared_ptr<Convolution_stage_base> clone() const = 0;

protected:
    std::vector<float> input_fifo;  // samples received and not yet taken as a block
    std::vector<float> output_fifo; // convolved samples not yet handed back
};
} // namespace qx::dsp
