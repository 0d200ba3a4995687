#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// A value bar whose texts come from the parameter it shows (set by its owner), not from the
// conversions a slider binding installs.
class ParameterSlider : public juce::Slider
{
public:
    explicit ParameterSlider (const juce::String& componentName);
    ~ParameterSlider() override;

    // Without textFromValue: the value with ten decimals; "-INF" shows as "-∞".
    juce::String getTextFromValue (double value) override;
    // Without valueFromText: the slider's own parse; text that gives no number keeps the value.
    double getValueFromText (const juce::String& text) override;

    std::function<juce::String (double)> textFromValue;
    std::function<double (const juce::String&)> valueFromText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
