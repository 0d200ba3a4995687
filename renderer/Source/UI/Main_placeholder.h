#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Fills the main window until the tabs exist.
class Main_placeholder : public juce::Component
{
public:
    Main_placeholder()
    {
        setOpaque (true);
        setSize (1050, 800);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2b2b2b)); }
};
