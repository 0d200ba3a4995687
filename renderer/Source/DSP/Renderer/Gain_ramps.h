#pragma once

#include <array>

#include <juce_audio_basics/juce_audio_basics.h>

namespace zk
{
// The gain changes of one source in one block: per device channel a linear ramp
// from a start gain to an end gain across the block. Fading the old gains out and
// the new ones in are collected here first, so that a channel that both loses and
// gains the source (a speaker kept from the previous block) gets one ramp from old
// to new, and a steady source costs one multiply-add per channel and sample.
class Gain_ramps
{
public:
    // A source touches at most three channels before and three after the block.
    static constexpr int max_ramps = 6;

    // Adds a ramp on `channel`; ramps on the same channel add up. Channels outside
    // the output buffer are ignored.
    void add (unsigned channel, float start_gain, float end_gain) noexcept;

    // Adds the first `num_samples` samples of `input` into `out` with every
    // collected ramp, the ramps spanning those samples.
    void apply (const float* input, int num_samples, juce::AudioBuffer<float>& out) const noexcept;

    explicit Gain_ramps (int num_output_channels) noexcept : num_channels (num_output_channels) {}

private:
    struct Ramp
    {
        unsigned channel;
        float start_gain;
        float end_gain;
    };

    std::array<Ramp, max_ramps> ramps{};
    int count = 0;
    int num_channels;
};
// Inline: it runs several times for every source in every block.
inline void Gain_ramps::add (unsigned channel, float start_gain, float end_gain) noexcept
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
} // namespace zk
