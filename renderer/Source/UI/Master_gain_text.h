#pragma once

#include <juce_core/juce_core.h>

// The master fader's text box speaks decibels while the fader holds a linear gain.
namespace master_gain_text
{
// One decimal, "+" above 0 dB, "-INF" at or below -100 dB; no unit.
juce::String from_gain (double gain);

// The text's leading number read as decibels; -200 dB and below (and "-INF") give 0.
double to_gain (const juce::String& text);
} // namespace master_gain_text
