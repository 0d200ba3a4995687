#pragma once

#include <juce_core/juce_core.h>

// How the speaker table writes its values.
namespace speaker_cell_text
{
// A 0-based output channel as the 1-based number the user sees.
juce::String channel (int output_channel);
// Metres with two decimals, "+" for zero and above: "+1.50", "-0.25", "+0.00" for either zero.
juce::String coordinate (double metres);
// A linear gain in decibels with two decimals, "+" above 0, "-∞" at or below -100 dB.
juce::String decibels (double gain);
// Decibels, at least -100, for a linear gain; -100 for 0 and below.
double gain_to_decibels (double gain);
} // namespace speaker_cell_text
