#pragma once

#include <juce_core/juce_core.h>

#include "orvn_osc/Timecode.h"

namespace orvn::remote::player_time
{
// A time in seconds as hours, minutes, seconds and hundredths. Times before 0 and values
// that are not finite show as 0; hours keep their low 8 bits.
orvn::Timecode toTimecode (double seconds);

// A start as the renderer sends it (hundredths in the fourth field) back in seconds.
double toSeconds (const orvn::Timecode& start);

// The number as the tab uses it: a value that is not finite counts as 0.
double finiteOrZero (double value);

// A linear gain in decibels with two decimals; 0, below 0 or not finite is "-∞".
juce::String gainText (float gain);
} // namespace orvn::remote::player_time
