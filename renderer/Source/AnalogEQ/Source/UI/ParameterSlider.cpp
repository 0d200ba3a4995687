/*
 * Converts between a slider's number and its text through two replaceable functions, falling back
 * to plain formatting or the base class while one is empty.
 */
#include "ParameterSlider.h"

#include <cmath>
#include <cstdio>

ParameterSlider::ParameterSlider (const juce::String& componentName) : juce::Slider (componentName) {}

ParameterSlider::~ParameterSlider() = default;

juce::String ParameterSlider::getTextFromValue (double value)
{
    if (!textFromValue)
    {
        char buffer[512];
        std::snprintf (buffer, sizeof buffer, "%.10f", value);
        return buffer;
    }
    return textFromValue (value).replace ("-INF", juce::String::fromUTF8 ("-\xe2\x88\x9e"));
}

double ParameterSlider::getValueFromText (const juce::String& text)
{
    if (!valueFromText)
        return juce::Slider::getValueFromText (text);
    const double value = valueFromText (text);
    // NaN stands for unreadable text; returning the current value leaves the slider where it is.
    return std::isnan (value) ? getValue() : value;
}
