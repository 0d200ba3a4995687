#pragma once

#include "Meter_bank.h"

// Meters that show nothing, for a processor without meter views.
class Null_meter_bank : public Meter_bank
{
public:
    void set_sample_rate (float) override {}
    void process (const juce::AudioBuffer<float>&, int) noexcept override {}
    void set_label (std::size_t, const std::string&) override {}
    void clear_label (std::size_t) override {}
    void set_colour (std::size_t, juce::uint32) override {}
};
