/*
 * Passes the processor's meter calls on to one level analyzer, which the views reach through
 * `level_model`, so both work on the same object.
 */
#pragma once

#include "DSP/Renderer/Level_analyzer.h"
#include "Meter_bank.h"

// The processor's meters over the level meter model that the meter views read.
class Level_analyzer_meters : public Meter_bank
{
public:
    void set_sample_rate (float sample_rate) override { analyzer.sample_rate = sample_rate; }
    void process (const juce::AudioBuffer<float>& buffer, int num_channels) noexcept override
    {
        analyzer.process (buffer, num_channels);
    }
    void set_label (std::size_t channel, const std::string& label) override { analyzer.set_label (channel, label); }
    void clear_label (std::size_t channel) override
    {
        if (channel < zk::Level_analyzer::max_channels)
            analyzer.clear_label (channel);
    }
    void set_colour (std::size_t channel, juce::uint32 argb) override
    {
        // `colours` is indexed directly, so a channel past the end has to be dropped here.
        if (channel < zk::Level_analyzer::max_channels)
            analyzer.colours[channel] = argb;
    }

    // The pointer refers to a member and is valid only while this object lives.
    zk::Level_analyzer* level_model() noexcept override { return &analyzer; }

    zk::Level_analyzer analyzer;
};
