#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace AnalogEQ
{
// Makes a loaded EQ tree safe for the given parameters before it is handed to a tree state:
// every parameter gets a "PARAM" child; in every child that names a parameter (of any type, as
// the tree state reads them all) a missing, non-numeric or non-finite value becomes the
// parameter's default, a value outside its range is clamped, and a value given as text becomes
// the number read from it. Numbers already fine stay untouched.
void sanitiseState (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters);
} // namespace AnalogEQ
