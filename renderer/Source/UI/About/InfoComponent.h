#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The help screen: a translucent dark panel over the page area with the help and contact text,
// the program's logo, a credit line and a "CLOSE" button (also Escape). Created hidden; its
// owner fades it in and out.
class InfoComponent : public juce::Component, public juce::Button::Listener
{
public:
    ~InfoComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    // This deployment's addresses; an empty one leaves its paragraph out.
    struct Contacts
    {
        juce::String manual, articles, messaging, email, phone, credit;
    };
    static Contacts deploymentContacts();

    // The help text as shown: its paragraphs separated by blank lines. The three about
    // the phone need the phone number.
    static juce::String helpText (const Contacts& contacts = deploymentContacts());

    explicit InfoComponent (const Contacts& contacts = deploymentContacts());

private:
    juce::Label heading;
    juce::Label help;
    juce::Label credit;
    juce::TextButton closeButton;
    std::unique_ptr<juce::Drawable> logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoComponent)
};
