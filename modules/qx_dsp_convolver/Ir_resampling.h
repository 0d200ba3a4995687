#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qx::dsp
{
// The response at target_rate, every channel converted at very high quality into exactly
// (int) (target_rate * length / source_rate) samples. Equal rates copy.
juce::AudioBuffer<float> resample_ir (const juce::AudioBuffer<float>& ir, double source_rate, double target_rate);
} // namespace qx::dsp
