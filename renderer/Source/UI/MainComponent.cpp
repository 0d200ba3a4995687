/*
 * Builds the main window's content and connects its controls to the processor. The gain fader and
 * the mute button are bound to values the processor holds, so a change on either side shows on the
 * other, while the listener callbacks pass the user's own changes to the processor's setters. Tab
 * shortcuts and application commands meet in perform(), which selects a page or toggles the help
 * overlay by command number. The active tab is read from the settings at construction and, unless
 * a restart is pending, written back at destruction. A changed speaker setup goes straight to the
 * SPEAKERS page and, through a delayed call, to the scene view.
 */
#include "MainComponent.h"

#include <iostream>

#include <BinaryData.h>

#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "UI/Engine/DeviceComponent.h"
#include "UI/Export/ExportComponent.h"
#include "UI/Master_gain_text.h"
#include "UI/Mastering/MasteringComponent.h"
#include "UI/Player/PlayerComponent.h"
#include "UI/PresetsWithManagementComponent.h"
#include "UI/Scene/SceneComponent.h"
#include "UI/Setup/SetupComponent.h"
#include "UI/Tab_shortcuts.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Settings_keys.h"

namespace
{
// The name doubles as the key for juce::translate, looked up when the text is needed; the colour
// is ARGB.
struct Tab_description
{
    const char* name;
    juce::uint32 colour;
};

// Indexed by MainComponent::Tab, so the rows must keep the order of that enum. A tab added there
// without a row here still compiles, and leaves a null name and a transparent colour in the last
// place.
constexpr Tab_description tab_descriptions[MainComponent::tabCount] = {
    {"PRESETS", 0xff2bc27c},
    {"IN : OUT", 0xff6a7b80},
    {"SCENE", 0xff00b2b0},
    {"SPEAKERS", 0xffb2c217},
    {"EQ", 0xff4c7aa8},
    {"RECORD", 0xffe93356},
    {"PLAYER", 0xffcaae15},
};

constexpr int fade_milliseconds = 500;
constexpr int scene_refresh_delay_milliseconds = 1000;

zk::Settings_file& settings()
{
    return *zk::AppProperties::getInstance()->getUserSettings();
}

// Null when the data cannot be read as an image.
std::unique_ptr<juce::Drawable> drawable (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
}
} // namespace

MainComponent::MainComponent (Application_services& application, OrvaneAudioProcessor& processor_)
    : processor (processor_), oscClient (processor_.osc_listening_port())
{
    setOpaque (true);

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtLeft);
    tabs->setTabBarDepth (50);
    addAndMakeVisible (*tabs);

    // Filled by enum value, so the order of these assignments is free, but no slot may stay empty:
    // the styling loop further down dereferences each page. The last argument of addTab makes the
    // tab component the owner, hence the release().
    std::unique_ptr<juce::Component> pages[tabCount];
    pages[presetsTab] = std::make_unique<PresetsWithManagementComponent> (application, processor, oscClient);
    pages[deviceTab] = std::make_unique<DeviceComponent> (application, processor);
    pages[sceneTab] = std::make_unique<SceneComponent> (processor, application.alerts());
    pages[speakersTab] = std::make_unique<SetupComponent> (application, processor);
    pages[eqTab] = std::make_unique<MasteringComponent> (processor);
    pages[recordTab] = std::make_unique<ExportComponent> (application, processor);
    pages[playerTab] = std::make_unique<PlayerComponent> (application, processor);
    for (int index = 0; index < tabCount; ++index)
        tabs->addTab (juce::translate (tab_descriptions[index].name),
                      juce::Colour (tab_descriptions[index].colour),
                      pages[index].release(),
                      true);
    tabs->setCurrentTabIndex (deviceTab, true);

    masterGainSlider = std::make_unique<juce::Slider>();
    masterGainSlider->setSliderStyle (juce::Slider::LinearBarVertical);
    masterGainSlider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 20);
    addAndMakeVisible (*masterGainSlider);
    masterGainSlider->addListener (this);

    infoButton = std::make_unique<DrawableButtonAdapter> ("info", juce::DrawableButton::ImageFitted);
    infoButton->setButtonText ("M");
    addAndMakeVisible (*infoButton);
    infoButton->addListener (this);

    helpOverlay = std::make_unique<InfoComponent>();
    addAndMakeVisible (*helpOverlay);

    muteButton = std::make_unique<DrawableButtonAdapter> ("mute", juce::DrawableButton::ImageFitted);
    muteButton->setButtonText ("M");
    addAndMakeVisible (*muteButton);
    muteButton->addListener (this);

    // With no stored index, as on a first start, the PRESETS page opens.
    tabs->setCurrentTabIndex (settings().getIntValue (zk::settings_keys::main_window_active_tab, presetsTab), true);
    tabs->setOutline (0);
    tabs->setIndent (10);

    for (int index = 0; index < tabCount; ++index)
    {
        const juce::Colour colour (tab_descriptions[index].colour);
        if (auto* button = tabs->getTabbedButtonBar().getTabButton (index))
        {
            button->setColour (juce::TextButton::buttonColourId, colour);
            button->setColour (juce::TextButton::buttonOnColourId, colour);
            button->setColour (juce::TabbedButtonBar::tabTextColourId, juce::Colours::white);
            button->setColour (juce::TabbedButtonBar::frontTextColourId, juce::Colours::white);
        }
        tabs->setTabBackgroundColour (index, colour);
        // A component keeps no ownership of its look-and-feel, so the array holds them for as long
        // as the pages live. Each page gets its own, built from the colour of its tab.
        auto* lookAndFeel = lookAndFeels.add (new OrvnAirLookAndFeel (colour));
        tabs->getTabContentComponent (index)->setLookAndFeel (lookAndFeel);
    }

    // Calls resized() at once, which dereferences the tabs, the fader, both buttons and the
    // overlay: all of them have to exist by now.
    setSize (1050, 800);
    setWantsKeyboardFocus (true);
    toFront (true);

    configureMasterGainSlider();

    const auto logo = drawable (BinaryData::logomark_svg, BinaryData::logomark_svgSize);
    infoButton->setImages (logo.get(), nullptr, juce::Colours::white, juce::Colours::white, true, false, true, false);
    helpOverlay->setVisible (false);

    configureMuteButton();

    // Replies from the program's own OSC server come back to the client's socket. A server
    // that holds no port has nobody to talk to.
    if (const auto port = processor.osc_listening_port(); port > 0)
        oscClient.connect ("127.0.0.1", port);

    // The overlay is no tab page, so the loop above has not styled it; it gets a neutral grey.
    auto* overlayLookAndFeel = lookAndFeels.add (new OrvnAirLookAndFeel (juce::Colour (0xffa1a1a1)));
    helpOverlay->setLookAndFeel (overlayLookAndFeel);
}

MainComponent::~MainComponent()
{
    // After a preset load the settings are the preset's, for the next process to read.
    if (!processor.restart_pending.load())
        settings().setValue (zk::settings_keys::main_window_active_tab, tabs->getCurrentTabIndex());
    masterGainSlider->removeListener (this);
    infoButton->removeListener (this);
    muteButton->removeListener (this);
    // The pages and the overlay use the look-and-feels: they go first.
    tabs.reset();
    masterGainSlider.reset();
    infoButton.reset();
    helpOverlay.reset();
    muteButton.reset();
    lookAndFeels.clear();
}

void MainComponent::configureMasterGainSlider()
{
    auto& slider = *masterGainSlider;
    // The range comes before the skew, which is computed from it, and its maximum must lie above
    // 1. With a maximum of 4, say, the skew would be log 0.5 / log 0.25 = 0.5, and half the travel
    // would give 4 * 0.5^2 = 1. The interval of 0 leaves the gain stepless.
    slider.setRange (0.0, static_cast<double> (OrvaneAudioProcessor::max_master_gain), 0.0);
    // Unity gain in the middle of the travel.
    slider.setSkewFactorFromMidPoint (1.0);
    // A click with Alt held resets to unity gain as well as a double click.
    slider.setDoubleClickReturnValue (true, 1.0, juce::ModifierKeys::altModifier);
    // A press on the fader must not make the output level jump: the gain moves by the distance
    // dragged. The drag sensitivity set in resized() takes effect only in this mode.
    slider.setSliderSnapsToMousePosition (false);
    slider.textFromValueFunction = [] (double gain) { return master_gain_text::from_gain (gain); };
    slider.valueFromTextFunction = [] (const juce::String& text) { return master_gain_text::to_gain (text); };
    // A gain set elsewhere (OSC, say) moves the fader without calling its listeners.
    slider.getValueObject().referTo (processor.master_gain);
    // Assigning the text functions does not refresh the text box by itself.
    slider.updateText();
}

void MainComponent::configureMuteButton()
{
    auto& button = *muteButton;
    const auto speaker = drawable (BinaryData::speaker_svg, BinaryData::speaker_svgSize);
    const auto muted = drawable (BinaryData::speaker_muted_svg, BinaryData::speaker_muted_svgSize);
    button.setImages (speaker.get(), muted.get(), juce::Colours::white, juce::Colours::white, true, false, true, false);
    button.setClickingTogglesState (true);
    // Has to come before the binding: after it, this call would write false into the processor's
    // value and lift a mute that is already on.
    button.setToggleState (false, juce::dontSendNotification);
    button.getToggleStateValue().referTo (processor.master_mute);
    // The command modifier is Ctrl on Linux and Windows and Cmd on macOS; the tooltip takes its
    // wording from this same key press, so the two cannot differ.
    const juce::KeyPress shortcut ('m', juce::ModifierKeys::commandModifier, 0);
    button.addShortcut (shortcut);
    button.setTooltip (
        juce::translate ("Mutes all output {shortcut}").replace ("{shortcut}", shortcut.getTextDescription()));
}

void MainComponent::paint (juce::Graphics& g)
{
    // The component is declared opaque, so nothing is drawn behind it and it has to fill its whole
    // area itself.
    g.fillAll (juce::Colour (0xff252525));
}

void MainComponent::resized()
{
    // At 1050 x 800 the tabs take x 0 to 1000 and the fader the 50 pixels right of them, from y 50
    // down. The overlay spans x 50 to 1000: it covers the page but leaves the tab strip, the info
    // button on it and the fader within reach.
    const int w = getWidth();
    const int h = getHeight();
    tabs->setBounds (0, 0, w - 50, h);
    masterGainSlider->setBounds (w - 50, 50, 50, h - 50);
    infoButton->setBounds (5, h - 45, 40, 40);
    helpOverlay->setBounds (50, 0, w - 100, h);
    muteButton->setBounds (w - 40, 8, 32, 32);
    // A drag over the fader's whole height covers the whole range.
    masterGainSlider->setMouseDragSensitivity (std::max (1, masterGainSlider->getHeight()));
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    // Calls perform() directly, so the shortcuts work without a command manager. Keys not handled
    // here return false and travel on to the parent components.
    if (const auto shortcut = tab_shortcut_index (key))
        return perform (InvocationInfo (firstTabCommand + *shortcut));
    // Shift+Tab moves on too: the strip is a ring one goes round in one direction.
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return false;
    // From the last page, 6, the step gives 7 % 7 = 0, the first.
    tabs->setCurrentTabIndex ((tabs->getCurrentTabIndex() + 1) % tabs->getNumTabs());
    return true;
}

void MainComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != masterGainSlider.get())
        return;
    // The processor stores the value and writes the file at most once a second, so a drag
    // does not rewrite it at every step.
    processor.setMasterGain (static_cast<float> (slider->getValue()));
}

void MainComponent::buttonClicked (juce::Button* button)
{
    // A click toggles the mute button before its listeners are called, so the state read here is
    // already the new one.
    if (button == infoButton.get())
        toggleHelpOverlay();
    else if (button == muteButton.get())
        processor.setMasterMute (button->getToggleState());
}

void MainComponent::toggleHelpOverlay()
{
    // Visibility is the overlay's on/off state and flips at the start of either fade, so a second
    // toggle during a fade reverses it.
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (helpOverlay->isVisible())
    {
        // Fades through a proxy image when showing, and hides the overlay at once.
        animator.fadeOut (helpOverlay.get(), fade_milliseconds);
        helpOverlay->setVisible (false);
        return;
    }
    // Transparent before visible, or the overlay would flash at full strength before the fade. The
    // animation's target is the overlay's present bounds, so only the alpha changes.
    helpOverlay->setAlpha (0.0f);
    helpOverlay->setVisible (true);
    animator.animateComponent (helpOverlay.get(), helpOverlay->getBounds(), 1.0f, fade_milliseconds, false, 1.0, 1.0);
}

void MainComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // Both ends included: 100 to 106 for the seven tabs and 107 for ABOUT, which moves up when a
    // tab is added to the enum.
    for (juce::CommandID id = firstTabCommand; id <= aboutCommand; ++id)
        commands.add (id);
}

void MainComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    jassert (id >= firstTabCommand && id <= aboutCommand);
    const int index = id - firstTabCommand;
    if (index >= 0 && index < tabCount)
    {
        const auto name = juce::translate (tab_descriptions[index].name);
        info.setInfo (name, juce::translate ("Show {tab} tab").replace ("{tab}", name), "Tabs", 0);
        // Page 0 gets the key 1 and page 6 the key 7; ABOUT below follows with 8. Digits run out
        // at 9, so this scheme holds for at most eight tabs.
        info.addDefaultKeypress ('1' + index, juce::ModifierKeys::commandModifier);
        info.setTicked (tabs->getCurrentTabIndex() == index);
        return;
    }
    info.setInfo (juce::translate ("ABOUT"), juce::translate ("Show info screen"), "Tabs", 0);
    info.addDefaultKeypress ('1' + tabCount, juce::ModifierKeys::commandModifier);
    info.addDefaultKeypress ('i', juce::ModifierKeys::commandModifier);
    info.setTicked (helpOverlay->isVisible());
}

bool MainComponent::perform (const InvocationInfo& info)
{
    // The assertion acts in debug builds only; in a release build an id outside the tab range
    // toggles the overlay.
    jassert (info.commandID >= firstTabCommand && info.commandID <= aboutCommand);
    const int index = info.commandID - firstTabCommand;
    if (index >= 0 && index < tabCount)
        tabs->setCurrentTabIndex (index);
    else
        toggleHelpOverlay();
    return true;
}

// The delay runs from the first change and is not restarted, so a steady stream of changes cannot
// put the scene view off for ever. Changes at 0, 300 and 900 ms give one refresh at about 1000 ms;
// one at 1100 ms starts a new wait.
void MainComponent::notifysetupChanged()
{
    // Changes that come while a refresh is pending are shown by it: it reads the setup when it runs.
    if (!sceneRefresh.pending())
        sceneRefresh.start (scene_refresh_delay_milliseconds);
    if (auto* setup = findPage<SetupComponent>())
        setup->setSpeakerSetup (processor.get_speaker_setup (false));
    if (auto* device = findPage<DeviceComponent>())
        device->getIOMeters().repaint();
}

void MainComponent::showSetupInSceneView()
{
    auto* scene = findPage<SceneComponent>();
    if (scene == nullptr)
        return;
    // Covers both fetching the setup and handing it to the editor; exceptions not derived from
    // std::exception still pass through.
    try
    {
        scene->sceneEditor.set_speaker_setup (processor.get_speaker_setup (true), processor.get_speaker_listener());
    }
    catch (const std::exception& e)
    {
        // A timer callback must not throw: the view keeps the setup it shows.
        std::clog << "The scene view cannot show the speaker setup: " << e.what() << std::endl;
    }
}
