#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/About/InfoComponent.h"
#include "UI/Application_services.h"
#include "orvn_osc_client/ORVNOSCClient.h"
#include "orvn_ui/Delayed_call.h"
#include "orvn_ui/DrawableButtonAdapter.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"

class OrvaneAudioProcessor;

// The whole content of the main window: seven tab pages in a strip on the left, the master
// gain fader and mute button on the right, the info button and the help overlay. It is the
// command target of the tab commands and owns the client through which the PRESETS page
// talks to this program's own OSC server.
class MainComponent : public juce::Component,
                      public juce::ApplicationCommandTarget,
                      public juce::Slider::Listener,
                      public juce::Button::Listener
{
public:
    enum Tab
    {
        presetsTab,
        deviceTab,
        sceneTab,
        speakersTab,
        eqTab,
        recordTab,
        playerTab,
        tabCount
    };

    static constexpr juce::CommandID firstTabCommand = 100;
    static constexpr juce::CommandID aboutCommand = firstTabCommand + tabCount;

    MainComponent (Application_services& application, OrvaneAudioProcessor& processor);
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform (const InvocationInfo& info) override;

    // Shows a newly applied speaker setup: the SPEAKERS page at once, the scene view a
    // second later. Message thread.
    void notifysetupChanged();

    // The first page of the given class, or null.
    template <typename Page> Page* findPage() const
    {
        jassert (tabs != nullptr);
        for (int index = 0; index < tabs->getNumTabs(); ++index)
            if (auto* page = dynamic_cast<Page*> (tabs->getTabContentComponent (index)))
                return page;
        return nullptr;
    }

    juce::TabbedComponent& getTabs() { return *tabs; }
    juce::Slider& getMasterGainSlider() { return *masterGainSlider; }
    juce::Button& getInfoButton() { return *infoButton; }
    juce::Button& getMuteButton() { return *muteButton; }
    InfoComponent& getHelpOverlay() { return *helpOverlay; }
    orvn::ORVNOSCClient& getOSCClient() { return oscClient; }

private:
    void toggleHelpOverlay();
    void showSetupInSceneView();
    void configureMasterGainSlider();
    void configureMuteButton();

    OrvaneAudioProcessor& processor;
    orvn::ORVNOSCClient oscClient;
    juce::OwnedArray<OrvnAirLookAndFeel> lookAndFeels;
    std::unique_ptr<juce::TabbedComponent> tabs;
    std::unique_ptr<juce::Slider> masterGainSlider;
    std::unique_ptr<DrawableButtonAdapter> infoButton;
    std::unique_ptr<InfoComponent> helpOverlay;
    std::unique_ptr<DrawableButtonAdapter> muteButton;

    // Shows a changed setup in the scene view a moment later; owned here so that a window that goes
    // first (a quit, a preset load) takes the pending refresh with it.
    Delayed_call sceneRefresh{[this] { showSetupInSceneView(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
