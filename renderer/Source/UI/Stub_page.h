#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A tab page whose controls are not built yet: it fills its area with its look-and-feel's
// window colour, so the tab shows as an empty page of the right shade.
class Stub_page : public juce::Component
{
public:
    Stub_page() { setOpaque (true); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }
};
