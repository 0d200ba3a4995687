/*
 * Builds the window's pages and side controls and keeps the fader, mute button and lamp in step
 * with the renderer. A timer asks the client for gain and mute; the answers stamp one shared reply
 * time and set the controls without notification, so they are not sent out again. User changes
 * arrive through the slider and button callbacks and go straight to the client. The next tick
 * turns the age of the last answer, of either kind, into the fader's enabled state and the lamp's
 * colour.
 */
#include "Main/MainComponent.h"

#include <cmath>

#include <BinaryData.h>

#include "Main/Gain_text.h"
#include "Main/Liveness.h"
#include "Player/ScaledPlayerComponent.h"
#include "Scene/SceneComponent.h"
#include "Settings/Remote_settings.h"
#include "Settings/SettingsComponent.h"
#include "orvn_ui/PresetsComponent.h"

namespace orvn::remote
{
namespace
{
    constexpr int tabBarDepth = 50;

    std::unique_ptr<juce::Drawable> drawable (const char* data, int size)
    {
        return juce::Drawable::createFromImageData (data, static_cast<std::size_t> (size));
    }
} // namespace

MainComponent::MainComponent (orvn::ORVNOSCClient& client_, zk::Settings_file& settings_)
    : client (client_), settings (settings_)
{
    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtLeft);
    tabs->setTabBarDepth (tabBarDepth);
    addAndMakeVisible (*tabs);
    // Indexed by Tab, as are the pages: the addTab calls below must stay in the enum's order, or a
    // Tab value would name another page.
    const juce::Colour colours[tabCount] = {juce::Colour (tabColours[presetsTab]),
                                            juce::Colour (tabColours[sceneTab]),
                                            juce::Colour (tabColours[playerTab]),
                                            juce::Colour (tabColours[settingsTab])};
    // The final true hands each page to the TabbedComponent, which deletes it when the tabs go.
    tabs->addTab (juce::translate ("PRESETS"), colours[presetsTab], new PresetsComponent (client), true);
    tabs->addTab (juce::translate ("SCENE"), colours[sceneTab], new SceneComponent (client), true);
    tabs->addTab (juce::translate ("PLAYER"), colours[playerTab], new ScaledPlayerComponent (client), true);
    tabs->addTab (juce::translate ("SETTINGS"), colours[settingsTab], new SettingsComponent (client, settings), true);

    gainSlider = std::make_unique<juce::Slider> ("new slider");
    addAndMakeVisible (*gainSlider);
    gainSlider->setSliderStyle (juce::Slider::LinearBarVertical);
    gainSlider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 20);
    gainSlider->setColour (juce::Slider::backgroundColourId, juce::Colour (0x20000000));
    gainSlider->setColour (juce::Slider::trackColourId, juce::Colour (0xff6a7b80));
    gainSlider->addListener (this);

    muteButton = std::make_unique<DrawableButtonAdapter> ("new button", juce::DrawableButton::ImageFitted);
    addAndMakeVisible (*muteButton);
    muteButton->setButtonText ("M");
    muteButton->addListener (this);

    int defaultTab = settingsTab;
    for (int index = 0; index < tabs->getNumTabs(); ++index)
    {
        const auto colour = tabs->getTabBackgroundColour (index);
        if (auto* button = tabs->getTabbedButtonBar().getTabButton (index))
        {
            button->setColour (juce::TextButton::buttonColourId, colour);
            button->setColour (juce::TextButton::buttonOnColourId, colour);
            button->setColour (juce::TabbedButtonBar::tabTextColourId, juce::Colours::white);
            button->setColour (juce::TabbedButtonBar::frontTextColourId, juce::Colours::white);
        }
        tabs->setTabBackgroundColour (index, colour);
        // setLookAndFeel takes no ownership, so the array keeps each page's look-and-feel alive
        // until the destructor clears it.
        auto* lookAndFeel = tabLookAndFeels.add (new OrvnAirLookAndFeel (colour));
        tabs->getTabContentComponent (index)->setLookAndFeel (lookAndFeel);
        // The settings page is found by its type, so the default stays right if the tabs are
        // reordered.
        if (dynamic_cast<SettingsComponent*> (tabs->getTabContentComponent (index)) != nullptr)
            defaultTab = index;
    }
    // A stored index outside the strip selects no page.
    tabs->setCurrentTabIndex (stored_active_tab (settings, defaultTab));
    tabs->setOutline (0);
    tabs->setIndent (8);

    const auto speaker = drawable (BinaryData::speaker_svg, BinaryData::speaker_svgSize);
    const auto muted = drawable (BinaryData::speaker_muted_svg, BinaryData::speaker_muted_svgSize);
    muteButton->setImages (
        speaker.get(), muted.get(), juce::Colours::white, juce::Colours::white, true, false, true, false);
    muteButton->setClickingTogglesState (true);
    muteButton->setToggleState (false, juce::dontSendNotification);

    // Runs resized(), which uses the tabs, the fader and the button, so all three must exist by
    // now. The fader becomes 350 high, which is the height read for its drag sensitivity below.
    setSize (600, 400);

    // The top is about +24 dB. The skew below comes to about 0.25: gain 1 sits at (1 /
    // 15.85)^0.25, which is half of the travel.
    gainSlider->setRange (0.0, maxGain, 0.0);
    // 0 dB in the middle of the travel.
    gainSlider->setSkewFactor (std::log (0.5) / std::log ((1.0 - 0.0) / (maxGain - 0.0)));
    gainSlider->textFromValueFunction = [] (double gain) { return gain_text::from_gain (gain); };
    gainSlider->valueFromTextFunction = [] (const juce::String& text) { return gain_text::to_gain (text); };
    // A double click, or a single click with Alt held, returns to gain 1, which is 0 dB.
    gainSlider->setDoubleClickReturnValue (true, 1.0, juce::ModifierKeys::altModifier);
    gainSlider->setValue (1.0, juce::dontSendNotification);
    gainSlider->updateText();
    gainSlider->setSliderSnapsToMousePosition (false);
    gainSlider->setMouseDragSensitivity (std::max (1, gainSlider->getHeight()));
    // Greyed from the start, not from the first poll: nothing has been heard yet.
    gainSlider->setEnabled (false);

    client.addListener (this);
    startTimer (40);

    // The depth shrinks as the global scale grows, so the strip stays about 50 pixels wide on
    // screen: at scale 2 it is 25, at 1.25 it is 40.
    const auto scaledDepth = static_cast<int> (tabBarDepth / juce::Desktop::getInstance().getGlobalScaleFactor());
    if (scaledDepth != tabBarDepth)
        tabs->setTabBarDepth (scaledDepth);
}

MainComponent::~MainComponent()
{
    // Answers are stopped first, since they touch the fader and button destroyed below. The tab
    // index has to be read while the tabs still exist.
    client.removeListener (this);
    settings.setValue (Remote_settings::active_tab_key, tabs->getCurrentTabIndex());
    gainSlider->removeListener (this);
    muteButton->removeListener (this);
    // The pages use the look-and-feels: they go first.
    tabs.reset();
    gainSlider.reset();
    muteButton.reset();
    tabLookAndFeels.clear();
}

void MainComponent::timerCallback()
{
    // Asked even while nothing answers, which is how a returning renderer is noticed. At one tick
    // every 40 ms, about 25 polls in a row can go unanswered before the fader greys.
    client.requestMasterGain();
    client.requestMasterMuted();
    const bool alive = Liveness::isRecent (lastReplyTime);
    gainSlider->setEnabled (alive);
    if (alive != connected)
    {
        connected = alive;
        repaint();
    }
}

bool MainComponent::userIsEditingGain() const
{
    // The thumb index is -1 when none is held. The value box is a Label among the slider's
    // children, so the loop finds it by type.
    if (gainSlider->getThumbBeingDragged() >= 0)
        return true;
    for (auto* child : gainSlider->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isBeingEdited())
            return true;
    return false;
}

void MainComponent::masterGainReceived (float gain)
{
    // Stamped even when the value below is skipped: an answer shows that the renderer is there
    // while the user drags.
    lastReplyTime = Liveness::now();
    // Sending an answer back would let a stale one (from before another remote's change,
    // or the user's own) undo a newer value.
    if (!userIsEditingGain())
        gainSlider->setValue (gain, juce::dontSendNotification);
}

void MainComponent::masterMutedReceived (bool muted)
{
    lastReplyTime = Liveness::now();
    muteButton->setToggleState (muted, juce::dontSendNotification);
}

void MainComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == gainSlider.get())
        client.setMasterGain (static_cast<float> (slider->getValue()));
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == muteButton.get())
        client.setMasterMuted (button->getToggleState());
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff252525));
    g.setColour (connected ? juce::Colours::lime : juce::Colours::darkgrey);
    g.fillEllipse (getLampBounds().toFloat());
}

void MainComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    tabs->setBounds (0, 0, w - 50, h);
    gainSlider->setBounds (w - 50, 50, 50, h - 50);
    // A drag over the fader's full height covers the full range. The floor of 1 keeps the distance
    // positive when the window is 50 pixels high or less.
    gainSlider->setMouseDragSensitivity (std::max (1, gainSlider->getHeight()));
    muteButton->setBounds (w - 40, 8, 32, 32);
}
} // namespace orvn::remote
