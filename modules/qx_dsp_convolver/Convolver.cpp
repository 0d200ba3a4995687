/*
 * Runs audio through groups of convolution stages built by the set_ir template, and supplies the
 * checks, planning and reports that set_ir calls on the way. process_block cuts a call into chunks
 * of at most block_size; in each chunk a group reads one input channel and its stages add their
 * results into the shared work buffer, which replaces the caller's samples only after the last
 * group has run. While there are no stages, the output is silence.
 */
#include "Convolver.h"

#include <algorithm>

namespace qx::dsp
{
Convolver::Convolver (double sample_rate_, size_t block_size_) : sample_rate (sample_rate_), block_size (block_size_) {}

Convolver::Convolver (double sample_rate_, size_t block_size_, Partition_planer::Costs costs)
    : sample_rate (sample_rate_), block_size (block_size_), planning_costs (std::move (costs))
{
}

bool Convolver::accepts (const juce::AudioBuffer<float>& ir, double ir_sample_rate, int channel_count, float gain) const
{
    // The form !(x > 0.0) also refuses NaN, which fails the comparison; isfinite then catches
    // infinity.
    if (block_size == 0 || !(sample_rate > 0.0) || !std::isfinite (sample_rate))
        return false;
    if (!(ir_sample_rate > 0.0) || !std::isfinite (ir_sample_rate) || !std::isfinite (gain) || channel_count < 1)
        return false;
    if (ir.getNumChannels() < 1 || ir.getNumSamples() < 1)
        return false;
    // The resampled response must keep at least one sample.
    if (static_cast<int> (sample_rate * ir.getNumSamples() / ir_sample_rate) < 1)
        return false;
    for (int channel = 0; channel < ir.getNumChannels(); ++channel)
    {
        const float* samples = ir.getReadPointer (channel);
        if (!std::all_of (samples, samples + ir.getNumSamples(), [] (float sample) { return std::isfinite (sample); }))
            return false;
    }
    return true;
}

Partition_planer::Plan Convolver::plan_for (size_t ir_length) const
{
    return planning_costs ? Partition_planer::plan (ir_length, block_size, *planning_costs)
                          : Partition_planer::plan (ir_length, block_size);
}

void Convolver::report_plan() const
{
    // Milliseconds that one block lasts, against which the plan's cost is compared: 512 samples at
    // 48000 Hz give about 10.67 ms.
    const double block_duration = static_cast<double> (block_size) * 1000.0 / sample_rate;
    std::cout << "estimated duration = " << plan.cost << " ms of " << block_duration << " ms, "
              << plan.cost * 100.0 / block_duration << "%" << std::endl;
}

void Convolver::report_levels (const juce::AudioBuffer<float>& ir)
{
    std::cout << "levels (squared):" << std::endl;
    for (int channel = 0; channel < ir.getNumChannels(); ++channel)
    {
        double level = 0.0;
        const float* samples = ir.getReadPointer (channel);
        for (int i = 0; i < ir.getNumSamples(); ++i)
            level += std::abs (samples[i]);
        std::cout << channel << ": " << level << std::endl;
    }
}

// Only logs a failed condition and returns, so set_ir carries on building. The line number is
// whatever the caller passes in.
void Convolver::check (bool condition, int line)
{
    if (!condition)
        std::clog << "assertion failed: qx_dsp_convolver/Convolver:" << line << std::endl;
}

void Convolver::process_block (juce::AudioBuffer<float>& buffer, int input_count)
{
    if (stages.empty())
    {
        buffer.clear();
        return;
    }
    const int total = buffer.getNumSamples();
    // set_ir refuses a block size of 0, so with the stages it builds this step is at least 1 and
    // the loop ends.
    const int chunk = static_cast<int> (block_size);
    // Calls longer than a block are processed a block at a time.
    for (int start = 0; start < total; start += chunk)
        process_chunk (buffer, start, std::min (chunk, total - start), std::max (input_count, 0));
}

void Convolver::process_chunk (juce::AudioBuffer<float>& buffer, int start, int count, int input_count)
{
    const int channels = buffer.getNumChannels();
    if (channels == 0)
        return;
    const auto groups = static_cast<int> (stages.size());
    const int written_channels = std::min (groups, channels);

    // Views over the caller's and the work buffer's samples; below 32 channels they do not allocate.
    const juce::AudioBuffer<float> input (buffer.getArrayOfWritePointers(), channels, start, count);
    juce::AudioBuffer<float> output (work.getArrayOfWritePointers(), written_channels, 0, count);
    // Stages add to their output, so each chunk has to start from silence.
    output.clear();

    for (int group = 0; group < groups; ++group)
    {
        // Spreads the inputs evenly over the groups: with 4 groups, 2 inputs and 2 channels,
        // groups 0 and 1 read channel 0, groups 2 and 3 read channel 1, and the outputs go to 0,
        // 1, 0, 1. The product is formed in long long so that it cannot overflow int.
        const int input_channel = static_cast<int> ((static_cast<long long> (group) * input_count / groups) % channels);
        const int output_channel = group % channels;
        for (const auto& stage : stages[static_cast<size_t> (group)])
            stage->process_block (input, input_channel, output, output_channel);
    }

    // Written back only now because `input` views these same samples and later groups still needed
    // them. Channels beyond the number of groups are silenced, or they would keep the dry input.
    for (int channel = 0; channel < channels; ++channel)
    {
        if (channel < written_channels)
            buffer.copyFrom (channel, start, output, channel, 0, count);
        else
            buffer.clear (channel, start, count);
    }
}
} // namespace qx::dsp
