#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <juce_audio_basics/juce_audio_basics.h>

namespace zk
{
class Level_analyzer;
}

// The level meters of up to 256 channels with their labels and colours.
class Meter_bank
{
public:
    static constexpr std::size_t num_channels = 256;

    virtual ~Meter_bank() = default;

    virtual void set_sample_rate (float sample_rate) = 0;
    // Measures one block. Audio thread: no allocation.
    virtual void process (const juce::AudioBuffer<float>& buffer, int num_channels) noexcept = 0;
    // Names a channel and shows it; channels above 255 are ignored.
    virtual void set_label (std::size_t channel, const std::string& label) = 0;
    // Empties a channel's label and hides it.
    virtual void clear_label (std::size_t channel) = 0;
    virtual void set_colour (std::size_t channel, juce::uint32 argb) = 0;
    // The level model the meter views draw; banks that keep none (test records) give null.
    virtual zk::Level_analyzer* level_model() noexcept { return nullptr; }
};
