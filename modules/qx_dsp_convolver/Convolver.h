#pragma once

#include <cmath>
#include <cstddef>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "Convolution_stage.h"
#include "Convolution_stage_base.h"
#include "FFTProcessorVDSP.h"
#include "Ir_gain.h"
#include "Ir_resampling.h"
#include "Partition_planer.h"

namespace qx::dsp
{
// Convolves blocks of audio with a long impulse response without added latency when
// every call brings block_size samples: the response is cut into segments of growing
// partition size (planned from measured costs), one stage per segment and channel.
// set_ir and process_block of one convolver must not run at the same time; copies share
// their stages and must not process concurrently.
class Convolver
{
public:
    using Stage_group = std::vector<std::shared_ptr<Convolution_stage_base>>;

    Convolver (double sample_rate, size_t block_size);
    // Plans with the given costs instead of measuring them.
    Convolver (double sample_rate, size_t block_size, Partition_planer::Costs planning_costs);

    // Resamples the response to sample_rate, normalises its level (times gain), plans and
    // builds the stages; channel_count is the least number of stage groups. Returns false,
    // keeping the previous response, when the arguments or samples are unusable.
    template <typename FFTProcessor = fft::FFTProcessorVDSP>
    bool set_ir (juce::AudioBuffer<float> ir, double ir_sample_rate, int channel_count, float gain);

    // Replaces buffer by its convolution. Group i reads channel (i * input_count / groups)
    // mod channels and writes channel i mod channels. Allocates nothing once stages exist.
    void process_block (juce::AudioBuffer<float>& buffer, int input_count);

    // set_ir writes its gain, plan, stage count and channel levels to the console when on;
    // a renderer builds dozens of convolvers, so it is off by default.
    void set_reports (bool on) { reports = on; }

    double sample_rate;
    size_t block_size;
    std::vector<Stage_group> stages;
    Partition_planer::Plan plan;

private:
    bool accepts (const juce::AudioBuffer<float>& ir, double ir_sample_rate, int channel_count, float gain) const;
    Partition_planer::Plan plan_for (size_t ir_length) const;
    void report_plan() const;
    static void report_levels (const juce::AudioBuffer<float>& ir);
    static void check (bool condition, int line);
    void process_chunk (juce::AudioBuffer<float>& buffer, int start, int count, int input_count);

    std::optional<Partition_planer::Costs> planning_costs;
    juce::AudioBuffer<float> work; // one block per group, allocated with the stages
    bool reports = false;
};

template <typename FFTProcessor>
bool Convolver::set_ir (juce::AudioBuffer<float> ir, double ir_sample_rate, int channel_count, float gain)
{
    if (!accepts (ir, ir_sample_rate, channel_count, gain))
        return false;

    juce::AudioBuffer<float> resampled = resample_ir (ir, ir_sample_rate, sample_rate);
    const float level = ir_gain (ir, resampled, channel_count) * gain;
    if (reports)
        std::clog << ir_gain_text (level) << std::endl;
    if (level != 1.0f)
        resampled.applyGain (level);

    const auto length = static_cast<size_t> (resampled.getNumSamples());
    const int channels = resampled.getNumChannels();
    Partition_planer::Plan new_plan = plan_for (length);
    plan = new_plan;
    if (reports)
        report_plan();

    const size_t B = block_size;
    std::vector<Stage_group> groups (static_cast<size_t> (channels));
    for (auto& group : groups)
        group.push_back (std::make_shared<Convolution_stage<FFTProcessor>> (
            static_cast<size_t> (new_plan.blocks[0].size) * B, 0, B));

    for (size_t position = 0; position < length;)
    {
        const size_t stage_count = groups[0].size();
        const auto& run = new_plan.blocks[stage_count - 1];
        const size_t part = static_cast<size_t> (run.size) * B;
        check (part > 0, 255);
        check (B <= part, 256);
        check (B <= part, 257);
        check (part - B <= position, 258);

        juce::AudioBuffer<float> block (1, static_cast<int> (part));
        for (int channel = 0; channel < channels; ++channel)
        {
            block.clear();
            const auto copied = static_cast<int> (std::min (part, length - position));
            block.copyFrom (0, 0, resampled, channel, static_cast<int> (position), copied);
            groups[static_cast<size_t> (channel)].back()->add_ir_block (block, channel);
        }
        position += part;

        if (position < length && groups[0].back()->size() == static_cast<size_t> (run.count) &&
            new_plan.blocks.size() > stage_count)
        {
            const size_t partition = static_cast<size_t> (new_plan.blocks[stage_count].size) * B;
            for (auto& group : groups)
                group.push_back (
                    std::make_shared<Convolution_stage<FFTProcessor>> (partition, position + B - partition, B));
        }
    }
    for (auto& group : groups)
        if (!group.empty() && group.back()->size() == 0)
            group.pop_back();

    if (reports)
    {
        std::cout << groups.size() << " convolvers." << std::endl;
        report_levels (resampled);
    }

    while (groups.size() < static_cast<size_t> (channel_count))
    {
        Stage_group copy;
        for (const auto& stage : groups[0])
            copy.push_back (stage->clone());
        groups.push_back (std::move (copy));
    }

    stages = std::move (groups);
    work.setSize (static_cast<int> (stages.size()), static_cast<int> (B));
    return true;
}
} // namespace qx::dsp
