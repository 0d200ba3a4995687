#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "orvn_osc_client/ORVNOSCClient.h"
#include "orvn_ui/Timer_while_showing.h"

// The renderer's settings presets as a paged grid of twelve large buttons, the current one
// marked. Known only through OSC: the list is asked for ten times a second while the grid
// is on screen, and a click sends the preset's name for the renderer to load.
class PresetsComponent : public juce::Component, private orvn::ORVNOSCClient::Listener, public juce::Button::Listener
{
public:
    class PresetButton : public juce::TextButton
    {
    public:
        PresetButton();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        bool isCurrent = false;
    };

    static constexpr int buttonsPerPage = 12;
    static constexpr juce::uint32 presetsAccent = 0xff2bc27c;
    // A button while the renderer is silent.
    static constexpr juce::uint32 silentBackground = 0xff4a4a4a, silentText = 0xff8f8f8f;

    explicit PresetsComponent (orvn::ORVNOSCClient& client);
    ~PresetsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    // Asks for the list while showing; enabled while replies are younger than a second.
    void poll();
    void presetListReceived (const juce::StringArray& names, const juce::String& current) override;

    // Grid slot i of a component of this size.
    juce::Rectangle<int> slotBounds (int slot) const;

    orvn::ORVNOSCClient& client;
    int currentPage = 0;
    int numPages = 0;
    juce::OwnedArray<PresetButton> presetButtons;
    double lastReplyTime = 0.0;
    std::unique_ptr<juce::Label> pageLabel;
    std::unique_ptr<juce::TextButton> previousPageButton;
    std::unique_ptr<juce::TextButton> nextPageButton;
    std::unique_ptr<juce::Component> buttonArea;

private:
    // What the grid shows: the last list applied, and the page it was applied for.
    juce::StringArray shownNames;
    juce::String shownCurrent;
    int shownPage = -1;

    Timer_while_showing polling{*this, [this] { poll(); }, 100};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComponent)
};
