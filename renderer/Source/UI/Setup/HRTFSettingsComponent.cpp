/*
 * Shows the HRTF settings as a combo box, two count sliders and a toggle, and writes the user's
 * changes straight into the settings object it was given by reference, which has to outlive the
 * panel. The constructor fills the controls silently. After that each listener callback checks
 * which control called it, writes that control's field and then runs the apply callback, which
 * therefore already sees the new value. The destructor runs the preview callback. Both callbacks
 * may be empty.
 */
#include "HRTFSettingsComponent.h"

#include "DSP/HRTF/model/HRTFDatabase.h"

namespace
{
// Setups from earlier releases name the former default set, which the archive now holds
// under the project's default name.
const juce::String former_default = "LISTEN-1025-L";
const juce::String project_default = "MIT-KEMAR-NRM";

// The returned pointer owns the label; adding it to the owner by reference only makes it a visible
// child.
std::unique_ptr<juce::Label> makeLabel (juce::Component& owner, const juce::String& text, juce::Justification where)
{
    auto label = std::make_unique<juce::Label> ("new label", text);
    label->setFont (juce::Font (22.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    label->setJustificationType (where);
    label->setEditable (false, false, false);
    label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    owner.addAndMakeVisible (*label);
    return label;
}

// The step of 1 keeps the slider on whole numbers from the minimum up to 64, so the casts to
// int32_t in sliderValueChanged lose nothing.
std::unique_ptr<juce::Slider> makeCountSlider (juce::Component& owner, double minimum)
{
    auto slider = std::make_unique<juce::Slider> ("new slider");
    slider->setSliderStyle (juce::Slider::IncDecButtons);
    slider->setRange (minimum, 64.0, 1.0);
    slider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 88, 50);
    owner.addAndMakeVisible (*slider);
    return slider;
}
} // namespace

HRTFSettingsComponent::HRTFSettingsComponent (zk::orvane::model::HRTFSettings& settings_,
                                              std::function<void()> applyCallback_,
                                              std::function<void()> previewCallback_,
                                              const juce::StringArray& datasets)
    : settings (settings_), applyCallback (std::move (applyCallback_)), previewCallback (std::move (previewCallback_))
{
    datasetLabel = makeLabel (*this, juce::translate ("DATASET"), juce::Justification::centredLeft);

    datasetBox = std::make_unique<juce::ComboBox> ("new combo box");
    datasetBox->setTooltip (juce::translate ("The Binaural HRTF dataset to use."));
    datasetBox->setEditableText (false);
    datasetBox->setJustificationType (juce::Justification::centredLeft);
    datasetBox->setTextWhenNothingSelected (juce::translate ("SELECT DATASET"));
    datasetBox->setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    addAndMakeVisible (*datasetBox);
    datasetBox->addListener (this);

    minAzimuthLabel = makeLabel (*this, juce::translate ("MIN AZIMUTH ANGLES"), juce::Justification::centredLeft);
    minAzimuthLabel->setBounds (50, 200, 220, 30);
    minElevationLabel = makeLabel (*this, juce::translate ("MIN ELEVATION ANGLES"), juce::Justification::centredRight);
    azimuthSlider = makeCountSlider (*this, 3.0);
    azimuthSlider->setBounds (50, 230, 200, 50);
    azimuthSlider->addListener (this);
    elevationSlider = makeCountSlider (*this, 2.0);
    elevationSlider->addListener (this);

    lowerHalfToggle = std::make_unique<juce::ToggleButton> (juce::translate ("USE LOWER HALF"));
    lowerHalfToggle->setName ("new toggle button");
    addAndMakeVisible (*lowerHalfToggle);
    lowerHalfToggle->addListener (this);

    // Item ids start at 1 because a combo box uses id 0 for no selection; the dataset at index 0
    // gets id 1.
    for (int index = 0; index < datasets.size(); ++index)
        datasetBox->addItem (datasets[index], index + 1);
    const juce::String wanted (settings.dataset);
    // When the former default is missing from the list, the project default is shown instead, but
    // settings.dataset keeps the old name until the user picks an entry. Any other unknown name
    // leaves found at -1 and the box unselected.
    int found = datasets.indexOf (wanted);
    if (found < 0 && wanted == former_default)
        found = datasets.indexOf (project_default);
    if (found >= 0)
        datasetBox->setSelectedId (found + 1, juce::dontSendNotification);

    // A stored count outside a slider's range shows as its nearest end; the field keeps its
    // value (and the validation reports it) until the user changes that control.
    azimuthSlider->setValue (settings.num_azimuths, juce::dontSendNotification);
    // The listener is already attached, so a notification here would store the clamped value, for
    // example 64 for a stored 100, and run the apply callback just by opening the panel.
    elevationSlider->setValue (settings.num_elevations, juce::dontSendNotification);
    lowerHalfToggle->setToggleState (settings.use_negative_elevations, juce::dontSendNotification);

    // Comes last because the size change calls resized(), which uses the child components created
    // above.
    setSize (550, 360);
}

HRTFSettingsComponent::~HRTFSettingsComponent()
{
    if (previewCallback)
        previewCallback();
}

juce::StringArray HRTFSettingsComponent::installedDatasets()
{
    return HRTFDatabase::getInstance()->names;
}

// Places the controls that depend on the width; the azimuth label and slider keep the bounds set
// in the constructor. At the initial width of 550 the elevation slider starts at x = 300.
void HRTFSettingsComponent::resized()
{
    const int w = getWidth();
    datasetLabel->setBounds (50, 70, w - 100, 30);
    datasetBox->setBounds (50, 100, w - 100, 50);
    minElevationLabel->setBounds (w - 270, 200, 220, 30);
    elevationSlider->setBounds (w - 250, 230, 200, 50);
    lowerHalfToggle->setBounds (w - 250, 280, 200, 30);
}

void HRTFSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != datasetBox.get())
        return;
    settings.dataset = datasetBox->getText().toStdString();
    if (applyCallback)
        applyCallback();
}

void HRTFSettingsComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == azimuthSlider.get())
        settings.num_azimuths = static_cast<int32_t> (slider->getValue());
    else if (slider == elevationSlider.get())
        settings.num_elevations = static_cast<int32_t> (slider->getValue());
    else
        return;
    if (applyCallback)
        applyCallback();
}

void HRTFSettingsComponent::buttonClicked (juce::Button* button)
{
    if (button != lowerHalfToggle.get())
        return;
    settings.use_negative_elevations = lowerHalfToggle->getToggleState();
    if (applyCallback)
        applyCallback();
}
