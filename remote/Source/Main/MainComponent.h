#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "orvn_osc_client/ORVNOSCClient.h"
#include "orvn_ui/DrawableButtonAdapter.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "zk_utils/Settings_file.h"

namespace orvn::remote
{
// The remote's window content: the PRESETS, SCENE, PLAYER and SETTINGS pages in a strip on
// the left, the renderer's master gain fader and mute button on the right, both polled 25
// times a second, and a lamp under the strip that is lit while the renderer answers. Only
// the user's own changes of gain and mute are sent; answers move the controls silently
// and leave a fader the user holds or types into alone.
class MainComponent : public juce::Component,
                      private juce::Timer,
                      private orvn::ORVNOSCClient::Listener,
                      private juce::Slider::Listener,
                      private juce::Button::Listener
{
public:
    enum Tab
    {
        presetsTab,
        sceneTab,
        playerTab,
        settingsTab,
        tabCount
    };

    static constexpr juce::uint32 tabColours[tabCount] = {0xff2bc27c, 0xff00b2b0, 0xffcaae15, 0xff6a7b80};
    static constexpr double maxGain = 15.848933;

    MainComponent (orvn::ORVNOSCClient& client, zk::Settings_file& settings);
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isConnected() const { return connected; }
    juce::TabbedComponent& getTabs() { return *tabs; }
    juce::Slider& getGainSlider() { return *gainSlider; }
    juce::Button& getMuteButton() { return *muteButton; }
    juce::Rectangle<int> getLampBounds() const { return {10, getHeight() - 40, 30, 30}; }

private:
    void timerCallback() override;
    void masterGainReceived (float gain) override;
    void masterMutedReceived (bool muted) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    // The user holds the fader or types its value.
    bool userIsEditingGain() const;

    orvn::ORVNOSCClient& client;
    zk::Settings_file& settings;
    juce::OwnedArray<OrvnAirLookAndFeel> tabLookAndFeels;
    std::unique_ptr<juce::TabbedComponent> tabs;
    std::unique_ptr<juce::Slider> gainSlider;
    std::unique_ptr<DrawableButtonAdapter> muteButton;
    double lastReplyTime = 0.0;
    bool connected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace orvn::remote
