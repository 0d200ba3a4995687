#include "Gain_ramps.h"

#include <algorithm>

namespace zk
{
namespace
{
    // out[i] += in[i] * (start + i * step): each gain is computed from the sample index
    // rather than accumulated, which keeps the loop free of a carried dependency so the
    // compiler can vectorise it, and ends the ramp without drift.
    void add_with_ramp (float* out, const float* in, int num_samples, float start_gain, float end_gain) noexcept
    {
        if (start_gain == end_gain)
        {
            juce::FloatVectorOperations::addWithMultiply (out, in, start_gain, num_samples);
            return;
        }
        const float step = (end_gain - start_gain) / static_cast<float> (num_samples);
        for (int i = 0; i < num_samples; ++i)
            out[i] += in[i] * (start_gain + step * static_cast<float> (i));
    }
} // namespace

void Gain_ramps::add (unsigned channel, float start_gain, float end_gain) noexcept
{
    if (channel >= static_cast<unsigned> (num_channels))
        return;
    for (int i = 0; i < count; ++i)
    {
        if (ramps[static_cast<std::size_t> (i)].channel == channel)
        {
            ramps[static_cast<std::size_t> (i)].start_gain += start_gain;
            ramps[static_cast<std::size_t> (i)].end_gain += end_gain;
            return;
        }
    }
    if (count < max_ramps)
        ramps[static_cast<std::size_t> (count++)] = {channel, start_gain, end_gain};
}

void Gain_ramps::apply (const float* input, int num_samples, juce::AudioBuffer<float>& out) const noexcept
{
    num_samples = std::min (num_samples, out.getNumSamples());
    if (num_samples <= 0)
        return;
    for (int i = 0; i < count; ++i)
    {
        const auto& ramp = ramps[static_cast<std::size_t> (i)];
        if (ramp.start_gain == 0.0f && ramp.end_gain == 0.0f)
            continue;
        add_with_ramp (
            out.getWritePointer (static_cast<int> (ramp.channel)), input, num_samples, ramp.start_gain, ramp.end_gain);
    }
}
} // namespace zk
