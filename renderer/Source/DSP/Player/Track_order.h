#pragma once

#include <juce_core/juce_core.h>

// The item after or before the current one of `count` items, at random or in order,
// wrapping around with `repeat`; -1 when there is none to go to.
int next_track_index (int current, int count, bool random, bool repeat, juce::Random& random_generator);
int previous_track_index (int current, int count, bool random, bool repeat, juce::Random& random_generator);
