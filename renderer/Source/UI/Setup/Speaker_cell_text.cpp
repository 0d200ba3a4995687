/*
 * Turns stored values into cell text, and linear gain into decibels, with functions that keep no
 * state.
 */
#include "Speaker_cell_text.h"

#include <cmath>

namespace speaker_cell_text
{
namespace
{
    constexpr double silence_decibels = -100.0;
}

juce::String channel (int output_channel)
{
    // Widened first, so that adding 1 to the largest int does not overflow.
    return juce::String (static_cast<juce::int64> (output_channel) + 1);
}

juce::String coordinate (double metres)
{
    // Negative zero, as a factor of -1 makes from 0, also compares equal here.
    if (metres == 0.0)
        return "+0.00";
    const auto text = juce::String (metres, 2);
    return text.startsWithChar ('-') ? text : "+" + text;
}

double gain_to_decibels (double gain)
{
    // Written as a negation so that NaN also counts as silence.
    if (!(gain > 0.0))
        return silence_decibels;
    return std::max (silence_decibels, 20.0 * std::log10 (gain));
}

juce::String decibels (double gain)
{
    const double value = gain_to_decibels (gain);
    if (value <= silence_decibels)
        return juce::String::fromUTF8 ("-\xe2\x88\x9e");
    return (value > 0.0 ? "+" : "") + juce::String (value, 2);
}
} // namespace speaker_cell_text
