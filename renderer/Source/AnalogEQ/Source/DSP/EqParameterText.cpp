/*
 * Converts EQ parameter values to display text and typed text back to values, with no state
 * between calls. For filter types and models the order of the name lists is the numeric coding:
 * the value's integer part picks the name, and the reverse search returns the name's position.
 * Text that matches no name still yields a valid choice instead of an error.
 */
#include "EqParameterText.h"

#include <array>
#include <cmath>

#include "zk_utils/Number_text.h"

namespace AnalogEQ::ParameterText
{
namespace
{
    const std::array<const char*, 8> typeNames{
        "Low Pass", "Band Pass", "High Pass", "Notch", "Peak", "Bell", "Low Shelf", "High Shelf"};

    const std::array<const char*, 3> modelNames{"SVF", "SKF", "Biquad"};

    // The integer part of a value, or -1 when there is none to speak of.
    int integerPart (float value)
    {
        // The range test comes before the cast because converting NaN, infinity or a float too
        // large for int is undefined. The cast truncates towards zero, so 2.9 gives 2 and -0.5
        // gives 0, which callers take as the first entry.
        return std::isfinite (value) && std::abs (value) < 1.0e6f ? static_cast<int> (value) : -1;
    }

    constexpr float silenceDb = -100.0f;
} // namespace

juce::String typeText (float value)
{
    const int index = integerPart (value);
    return index >= 0 && index < static_cast<int> (typeNames.size()) ? juce::String (typeNames[(size_t)index])
                                                                     : juce::String();
}

float typeFromText (const juce::String& text)
{
    for (size_t i = 0; i < typeNames.size(); ++i)
        if (text == typeNames[i])
            return static_cast<float> (i);
    return 0.0f;
}

juce::String frequencyText (float value)
{
    return juce::String (juce::roundToInt (value)) + " Hz";
}

juce::String qText (float value)
{
    return juce::String (value, 2);
}

float leadingNumber (const juce::String& text)
{
    return static_cast<float> (zk::number_at_start (text));
}

juce::String decibelText (float value)
{
    if (value <= silenceDb)
        return "-INF dB";
    // Only the plus sign is added by hand, since a negative number brings its own minus: 3 becomes
    // "+3.00 dB".
    return (value >= 0.0f ? "+" : "") + juce::String (value, 2) + " dB";
}

float decibelFromText (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, " ", "");
    // Without exactly one number and one unit, as in "3" or "3dB", the text is read as a plain
    // number.
    if (parts.size() != 2)
        return leadingNumber (text);

    jassert (parts[1] == "dB");
    return parts[0] == "-INF" ? silenceDb : leadingNumber (parts[0]);
}

juce::String auditionText (float value)
{
    return value > 0.5f ? "Yes" : "No";
}

float auditionFromText (const juce::String& text)
{
    return text == "Yes" ? 1.0f : 0.0f;
}

juce::String modeText (float value)
{
    // The -1 that integerPart gives for NaN or huge values lands in the default case, as does
    // anything from 2 up.
    switch (integerPart (value))
    {
    case 0:
        return "Stereo";
    case 1:
        return "L/R";
    default:
        return "M/S";
    }
}

float modeFromText (const juce::String& text)
{
    if (text == "Stereo")
        return 0.0f;
    if (text == "L/R")
        return 1.0f;
    return 2.0f;
}

juce::String editText (float value)
{
    // The comparison is exact, so even 0.5 shows "B".
    return value == 0.0f ? "A" : "B";
}

float editFromText (const juce::String& text)
{
    return text == "A" ? 0.0f : 1.0f;
}

juce::String modelText (float value)
{
    const int index = integerPart (value);
    return index >= 0 && index < static_cast<int> (modelNames.size()) ? juce::String (modelNames[(size_t)index])
                                                                      : juce::String();
}

float modelFromText (const juce::String& text)
{
    for (size_t i = 0; i < modelNames.size(); ++i)
        if (text == modelNames[i])
            return static_cast<float> (i);
    return 0.0f;
}
} // namespace AnalogEQ::ParameterText
