/*
 * Converts an impulse response between sample rates with the soxr library. Each channel is widened
 * to double, converted in one call as a mono signal, and narrowed back to float in a result buffer
 * whose length is fixed beforehand.
 */
#include "Ir_resampling.h"

#include <vector>

#include <soxr.h>

namespace qx::dsp
{
juce::AudioBuffer<float> resample_ir (const juce::AudioBuffer<float>& ir, double source_rate, double target_rate)
{
    if (source_rate == target_rate)
        return ir;

    const int channels = ir.getNumChannels();
    const int input_length = ir.getNumSamples();
    // The cast drops the fraction: 1000 samples from 44100 to 48000 Hz come to 1088.4, so 1088.
    const int output_length = static_cast<int> (target_rate * input_length / source_rate);
    juce::AudioBuffer<float> result (channels, output_length);
    // A new AudioBuffer holds undefined samples. Clearing it leaves silence wherever soxr delivers
    // fewer samples than planned, or none after an error.
    result.clear();

    const soxr_io_spec_t io_spec = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec (SOXR_VHQ, 0);
    // Both work buffers are shared by the channels in turn, so of output only the first produced
    // samples belong to the current one.
    std::vector<double> input (static_cast<size_t> (input_length));
    std::vector<double> output (static_cast<size_t> (output_length));
    for (int channel = 0; channel < channels; ++channel)
    {
        const float* samples = ir.getReadPointer (channel);
        input.assign (samples, samples + input_length);
        size_t produced = 0;
        const soxr_error_t error = soxr_oneshot (source_rate,
                                                 target_rate,
                                                 1,
                                                 input.data(),
                                                 input.size(),
                                                 nullptr,
                                                 output.data(),
                                                 output.size(),
                                                 &produced,
                                                 &io_spec,
                                                 &quality,
                                                 nullptr);
        if (error != nullptr)
            produced = 0; // the channel stays silent rather than holding partial data
        float* destination = result.getWritePointer (channel);
        for (size_t i = 0; i < produced; ++i)
            destination[i] = static_cast<float> (output[i]);
    }
    return result;
}
} // namespace qx::dsp
