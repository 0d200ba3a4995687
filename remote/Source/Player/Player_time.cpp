/*
 * Replaces NaN and infinity by 0 and writes linear gains as decibel text.
 */
#include "Player/Player_time.h"

#include <cmath>

namespace orvn::remote::player_time
{
double finiteOrZero (double value)
{
    return std::isfinite (value) ? value : 0.0;
}

juce::String gainText (float gain)
{
    if (!std::isfinite (gain) || gain <= 0.0f)
        return juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));
    // Gain 1 gives "0.00" and gain 0.5 gives "-6.02".
    return juce::String (20.0 * std::log10 ((double)gain), 2);
}
} // namespace orvn::remote::player_time
