#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The help screen: a translucent dark panel over the page area with the help and contact text,
// the program's logo, a credit line and a "CLOSE" button (also Escape). Created hidden; its
// owner fades it in and out.
class InfoComponent : public juce::Component, public juce::Button::Listener
{
public:
    InfoComponent();
    ~InfoComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    // The help text as shown: seven paragraphs separated by blank lines.
    static juce::String helpText();

private:
    juce::Label heading;
    juce::Label help;
    juce::Label credit;
    juce::TextButton closeButton;
    std::unique_ptr<juce::Drawable> logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoComponent)
};
