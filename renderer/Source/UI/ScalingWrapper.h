#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Lays the main component out at 1400 x 900 or more and scales it down to fit a
// smaller window, keeping the layout's aspect.
class ScalingWrapper : public juce::Component
{
public:
    explicit ScalingWrapper (std::unique_ptr<juce::Component> main_component);

    void resized() override;
    // Opaque, and the main component covers it all.
    void paint (juce::Graphics&) override {}

    juce::Component& getMainComponent() { return *mainComponent; }

    static constexpr int layout_width = 1400;
    static constexpr int layout_height = 900;

private:
    std::unique_ptr<juce::Component> mainComponent;
};
