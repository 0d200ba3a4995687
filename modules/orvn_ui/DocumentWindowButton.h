#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A window's close, minimise or maximise button drawn as a small dark key-cap with a symbol.
// Its colours are the theme's window-button colour ids, looked up on the button.
class DocumentWindowButton : public juce::Button
{
public:
    DocumentWindowButton (juce::String const& name, juce::Path normalShape, juce::Path toggledShape, float symbolScale);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Path normalShape;
    juce::Path toggledShape;
    float symbolScale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocumentWindowButton)
};
