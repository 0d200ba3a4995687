#pragma once

#include <juce_core/juce_core.h>

namespace orvn::remote::player_time
{
// The number as the tab uses it: a value that is not finite counts as 0.
double finiteOrZero (double value);

// A linear gain in decibels with two decimals; 0, below 0 or not finite is "-∞".
juce::String gainText (float gain);
} // namespace orvn::remote::player_time
