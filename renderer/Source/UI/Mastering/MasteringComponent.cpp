/*
 * Lays the preset bar and two buttons over the EQ editor and turns what the user does there into
 * changes of the shared EQ state. A load goes from the file to a checked state tree, then to the
 * host, and last to the settings, which keep the preset's name. A save goes the other way, from
 * the parameter tree to text to an atomic file write. The preset bar calls back into this
 * component as its listener, and may do so while the constructor is still running.
 */
#include "MasteringComponent.h"

#include "AnalogEQ/Source/DSP/EqStateText.h"
#include "Eq_tab_icons.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Atomic_file.h"
#include "zk_utils/Settings_keys.h"

namespace
{
zk::Settings_file& settings()
{
    return *zk::AppProperties::getInstance()->getUserSettings();
}

// The listener is only registered here: the caller owns the button, adds it to the page and gives
// it its images.
std::unique_ptr<DrawableButtonAdapter> makeButton (const juce::String& text, juce::Button::Listener& listener)
{
    auto button = std::make_unique<DrawableButtonAdapter> ("new component", juce::DrawableButton::ImageFitted);
    button->setButtonText (text);
    button->addListener (&listener);
    return button;
}
} // namespace

juce::File MasteringComponent::presetFolder()
{
    return zk::AppProperties::settings_folder().getChildFile ("EQPresets");
}

MasteringComponent::MasteringComponent (Mastering_eq_host& processor_)
    : processor (processor_), editor (processor_.mastering_main_eq().processor)
{
    // Added first, so the editor lies behind the preset bar, the label and the buttons, although
    // it fills the whole page.
    addAndMakeVisible (editor);

    auditionButton = makeButton ("AU", *this);
    addAndMakeVisible (*auditionButton);
    eqResetButton = makeButton ("RES", *this);
    addAndMakeVisible (*eqResetButton);

    const auto folder = presetFolder();
    // The folder has to exist before the preset bar is built, as the bar may write a preset into
    // it at once.
    folder.createDirectory();
    // The flag spans just the bar's construction. Without it savePreset would store the name of a
    // preset written there, and the last line of this constructor would then restore that one
    // instead of the user's.
    buildingPresetBar = true;
    presetManager = std::make_unique<PresetManager> (folder, ".ORVNEQ", *this);
    buildingPresetBar = false;
    addAndMakeVisible (*presetManager);
    presetManager->setBounds (50, 80, 200, 105);

    presetLabel = std::make_unique<juce::Label> ("new label", TRANS ("EQ PRESET"));
    addAndMakeVisible (*presetLabel);
    presetLabel->setFont (juce::Font (22.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    presetLabel->setJustificationType (juce::Justification::centredLeft);
    presetLabel->setEditable (false, false, false);
    presetLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    presetLabel->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    presetLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    presetLabel->setBounds (50, 50, 200, 30);

    const auto headphones = Eq_tab_icons::headphones();
    auditionButton->setImages (
        headphones.get(), nullptr, juce::Colours::white, juce::Colours::white, false, true, true, true);
    auditionButton->setClickingTogglesState (true);
    // The attachment ties the toggle state to the parameter in both directions, so clicks on this
    // button need no code in buttonClicked.
    attachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (
        *processor.mastering_main_eq().parameters, "EQ Audition", *auditionButton));

    const auto bin = Eq_tab_icons::wasteBin();
    eqResetButton->setImages (bin.get(), nullptr, juce::Colours::white, juce::Colours::white, true, false, true, false);

    // Setting the size runs resized(), which uses both buttons, so they must exist by now. The
    // preset is restored last, when everything that selectedPresetChanged touches is in place.
    setSize (1000, 400);
    presetManager->setSelectedPreset (settings().getValue (zk::settings_keys::eq_preset_name));
}

MasteringComponent::~MasteringComponent()
{
    // The attachments hold references to the audition button and must let go of it before it is
    // deleted.
    attachments.clear();
    auditionButton = nullptr;
    eqResetButton = nullptr;
    presetManager = nullptr;
    presetLabel = nullptr;
}

void MasteringComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff262626));
    g.setColour (juce::Colour (0xff242424));
    // Leaves 8 pixels free below the strip: at a height of 400 it covers y 360 to 392.
    g.fillRect (88, getHeight() - 40, 176, 32);
}

void MasteringComponent::resized()
{
    // Only the editor and the buttons follow the page's size; the preset bar and its label keep
    // the bounds set in the constructor. At a height of 400 the buttons start at y 300.
    editor.setBounds (getLocalBounds());
    auditionButton->setBounds (150, getHeight() - 100, 50, 50);
    eqResetButton->setBounds (50, getHeight() - 100, 50, 50);
}

void MasteringComponent::buttonClicked (juce::Button* button)
{
    // Both buttons report here, but the audition button is already served by its attachment.
    if (button != eqResetButton.get())
        return;
    presetManager->setSelectedPreset ({});
    processor.resetMasteringEQ();
    editor.repaint();
}

void MasteringComponent::rememberPresetName (const juce::String& name)
{
    settings().setValue (zk::settings_keys::eq_preset_name, name);
    settings().saveIfNeeded();
}

bool MasteringComponent::selectedPresetChanged (const juce::File& file, const juce::String& name)
{
    const auto state = AnalogEQ::readStateFile (file, processor.mastering_main_eq().processor.getParameters());
    // Checked before the host is called, so a bad file leaves through here with the EQ and the
    // remembered name as they were. False tells the caller that the preset was not taken.
    if (!state.isValid())
    {
        processor.mastering_alerts().show_warning (TRANS ("Failed to load state"),
                                                   TRANS ("The given data does not appear to be valid XML."));
        return false;
    }
    processor.setMasteringState (state);
    editor.repaint();
    rememberPresetName (name);
    return true;
}

void MasteringComponent::savePreset (const juce::File& file, const juce::String& name)
{
    // The tree state's copy carries the latest parameter values, also those not yet flushed.
    const auto text = AnalogEQ::stateText (processor.mastering_main_eq().parameters->copyState());
    // An empty string means success, both for the conversion to text and for the file write, so
    // one test below covers the two.
    std::string problem;
    if (text.isEmpty())
        problem = TRANS ("The EQ state could not be turned into XML.").toStdString();
    else
        problem = zk::write_file_atomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (!problem.empty())
    {
        processor.mastering_alerts().show_warning (TRANS ("Failed to save EQ preset"),
                                                   file.getFullPathName() + ": " + juce::String (problem));
        return;
    }
    if (!buildingPresetBar)
        rememberPresetName (name);
}
