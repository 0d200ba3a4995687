#pragma once

#include <juce_core/juce_core.h>

namespace orvn::remote::gain_text
{
// The fader's text in decibels: one decimal, "+" from 0 dB up, "-INF" at or below -100 dB;
// no unit.
juce::String from_gain (double gain);

// The text's leading number (0 when there is none) read as decibels; -200 dB and below
// give 0.
double to_gain (const juce::String& text);
} // namespace orvn::remote::gain_text
