#pragma once

#include <juce_core/juce_core.h>

// Texts shown for the EQ parameters and the values read back from typed texts.
namespace AnalogEQ::ParameterText
{
juce::String typeText (float value);
float typeFromText (const juce::String& text);

juce::String frequencyText (float value);
juce::String qText (float value);
// Leading spaces skipped, trailing text ignored, 0 when there is no number.
float leadingNumber (const juce::String& text);

juce::String decibelText (float value);
float decibelFromText (const juce::String& text);

juce::String auditionText (float value);
float auditionFromText (const juce::String& text);

juce::String modeText (float value);
float modeFromText (const juce::String& text);

juce::String editText (float value);
float editFromText (const juce::String& text);

juce::String modelText (float value);
float modelFromText (const juce::String& text);
} // namespace AnalogEQ::ParameterText
