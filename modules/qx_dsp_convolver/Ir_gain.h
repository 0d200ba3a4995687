#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qx::dsp
{
// Level normalisation of a response: the ratio of absolute sums before and after
// resampling (which restores the level lost or gained with the sample count), over the
// largest energy of the channels folded onto channel_count outputs. A response that is
// silent, before or after resampling, gets 0.
float ir_gain (const juce::AudioBuffer<float>& given, const juce::AudioBuffer<float>& resampled, int channel_count);

// "IR Gain: -6.02 dB" for a gain of 0.5; gains at or below -100 dB read as minus infinity.
juce::String ir_gain_text (float gain);
} // namespace qx::dsp
