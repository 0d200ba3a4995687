/*
 * Shows one EQ band's settings in a floating panel and moves the panel from band to band. attach
 * does the switch: it places the panel, refills the type list, works out the parameter suffix and
 * replaces the attachments that tie the controls to the parameters. From then on the attachments
 * carry values both ways, while the listener callbacks only ask the parent to repaint.
 */
#include "CompactControlPointEditorComponent.h"

namespace
{
// Order and count matter: the combo box attachment scales the parameter's 0 to 1 value over the
// item indices, so with eight names 5/7 selects index 5, Bell.
const char* const typeNames[] = {
    "Low Pass", "Band Pass", "High Pass", "Notch", "Peak", "Bell", "Low Shelf", "High Shelf"};

void styleLabel (juce::Label& label, float height, juce::Justification justification, juce::Colour text)
{
    label.setFont (juce::Font (height, juce::Font::plain).withTypefaceStyle ("Regular"));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, text);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

void styleBar (ParameterSlider& bar)
{
    // A placeholder range; bind replaces it with the parameter's own.
    bar.setRange (0.0, 1.0, 0.0);
    bar.setSliderStyle (juce::Slider::LinearBar);
    bar.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 80, 16);
    bar.setColour (juce::Slider::trackColourId, juce::Colour (0x39393939));
    bar.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0x7fff0b32));
    bar.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff393939));
    bar.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x39393939));
    bar.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
}
} // namespace

CompactControlPointEditorComponent::CompactControlPointEditorComponent (juce::AudioProcessorValueTreeState& state_)
    : state (state_)
{
    typeBox = std::make_unique<juce::ComboBox> ("new combo box");
    addAndMakeVisible (*typeBox);
    typeBox->setEditableText (false);
    typeBox->setJustificationType (juce::Justification::centredLeft);
    typeBox->setTextWhenNothingSelected ({});
    typeBox->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    typeBox->addListener (this);

    bandLabel = std::make_unique<juce::Label> ("new label", TRANS ("1"));
    addAndMakeVisible (*bandLabel);
    styleLabel (*bandLabel, 24.0f, juce::Justification::centred, juce::Colour (0xff393939));
    bandLabel->setBounds (8, 8, 24, 24);

    freqSlider = std::make_unique<ParameterSlider> ("freq");
    gainSlider = std::make_unique<ParameterSlider> ("gain");
    qSlider = std::make_unique<ParameterSlider> ("Q");
    for (auto* bar : {freqSlider.get(), gainSlider.get(), qSlider.get()})
    {
        addAndMakeVisible (*bar);
        styleBar (*bar);
        bar->addListener (this);
    }
    freqSlider->setBounds (40, 8, 80, 16);

    altLabel = std::make_unique<juce::Label> ("new label", TRANS ("alt"));
    addAndMakeVisible (*altLabel);
    styleLabel (*altLabel, 15.0f, juce::Justification::centredLeft, juce::Colour (0xff707070));
    altLabel->setBounds (120, 40, 24, 16);

    // This calls resized, so the type box and the bars must exist by now.
    setSize (144, 64);
    // currentBand and currentPosition start at values that differ from these, so this first call
    // gets past the early return in attach. place does nothing while there is no parent.
    attach (0, {0, 0});
}

CompactControlPointEditorComponent::~CompactControlPointEditorComponent()
{
    // Attachments refer to the controls and must go first. Left to member order, the controls
    // would be destroyed before them, as they are declared later.
    sliderAttachments.clear();
    comboBoxAttachments.clear();
    typeBox = nullptr;
    bandLabel = nullptr;
    freqSlider = nullptr;
    gainSlider = nullptr;
    qSlider = nullptr;
    altLabel = nullptr;
}

void CompactControlPointEditorComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xaad9d9d9));
    g.fillRoundedRectangle (bounds, 2.0f);
    g.setColour (juce::Colour (0xffd9d9d9));
    g.drawRoundedRectangle (bounds, 2.0f, 1.0f);
}

// At the height of 64 the gain bar lands at y = 24 and the Q bar at 40, directly under the
// frequency bar, which the constructor fixes at 8.
void CompactControlPointEditorComponent::resized()
{
    typeBox->setBounds (8, 32, 24, 24);
    gainSlider->setBounds (40, getHeight() / 2 - 8, 80, 16);
    qSlider->setBounds (40, getHeight() - 24, 80, 16);
}

void CompactControlPointEditorComponent::repaintParent()
{
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void CompactControlPointEditorComponent::moved()
{
    repaintParent();
}

void CompactControlPointEditorComponent::comboBoxChanged (juce::ComboBox*)
{
    repaintParent();
}

void CompactControlPointEditorComponent::sliderValueChanged (juce::Slider*)
{
    repaintParent();
}

// Keeps a gap of 16 pixels between point and panel. For a 144 by 64 panel in a 600 by 400 parent,
// centreX stays within 72 to 528. A point at y = 100 is past the threshold of 80, so the panel
// goes above it, spanning 20 to 84; one at y = 250 is under the threshold of 320, so it goes
// below, spanning 266 to 330.
void CompactControlPointEditorComponent::place (const juce::Point<int>& position)
{
    const auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    const int w = getWidth(), h = getHeight();
    const int parentWidth = parent->getWidth(), parentHeight = parent->getHeight();
    const int centreX = position.x < w / 2 ? w / 2 : std::min (position.x, parentWidth - w / 2);
    const int threshold = position.y <= parentHeight / 2 ? h + 16 : parentHeight - h - 16;
    const int offset = position.y <= threshold ? h / 2 + 16 : -(h / 2 + 16);
    setCentrePosition (centreX, position.y + offset);
}

void CompactControlPointEditorComponent::rebuildTypeList()
{
    const int selected = typeBox->getSelectedItemIndex();
    // The previous band's attachment is still alive here, so a notification could write to that
    // band's parameter.
    typeBox->clear (juce::dontSendNotification);
    // Item ids start at 1 because JUCE keeps 0 for no selection.
    for (int index = 0; index < (int)std::size (typeNames); ++index)
        typeBox->addItem (TRANS (typeNames[index]), index + 1);
    typeBox->setSelectedId (selected >= 0 ? selected + 1 : 0, juce::dontSendNotification);
}

// The digit is the second half of a parameter suffix: band 2 with "EQ Edit" at 1 gives "21", or
// "20" if that type parameter does not exist.
juce::String CompactControlPointEditorComponent::channelDigit (std::size_t band) const
{
    const auto* mode = state.getRawParameterValue ("EQ Mode");
    const auto* edit = state.getRawParameterValue ("EQ Edit");
    if (mode == nullptr || edit == nullptr || mode->load() <= 0.0f)
        return "0";
    // Channel set B on an EQ that has only A edits A.
    const juce::String digit (static_cast<int> (edit->load()));
    if (state.getParameter ("EQ Type " + juce::String (band) + digit) == nullptr)
        return "0";
    return digit;
}

void CompactControlPointEditorComponent::bind (ParameterSlider& bar, const juce::String& id)
{
    auto* parameter = state.getParameter (id);
    if (parameter == nullptr)
        return;
    const auto range = state.getParameterRange (id);
    // The bar works in real units but the parameter's text functions expect 0 to 1, so both
    // directions convert through the range.
    bar.textFromValue = [parameter, range] (double value)
    { return parameter->getText (range.convertTo0to1 (static_cast<float> (value)), 2); };
    bar.valueFromText = [parameter, range] (const juce::String& text)
    { return static_cast<double> (range.convertFrom0to1 (parameter->getValueForText (text))); };
    // The range goes in before the value, because a slider limits its value to the range it has.
    bar.setRange (range.start, range.end, range.interval);
    bar.setSkewFactor (range.skew, range.symmetricSkew);
    bar.setValue (range.convertFrom0to1 (parameter->getValue()), juce::dontSendNotification);
    sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (state, id, bar));
    bar.setPopupMenuEnabled (true);
    bar.sendLookAndFeelChange();
}

void CompactControlPointEditorComponent::attach (std::size_t band, const juce::Point<int>& position)
{
    if (band == currentBand && position == currentPosition)
        return;
    currentBand = band;
    currentPosition = position;

    place (position);
    bandLabel->setText (juce::String (band + 1), juce::dontSendNotification);
    rebuildTypeList();

    const auto suffix = juce::String (band) + channelDigit (band);
    // The old attachments go before bind touches the bars, so that no bar is tied to two bands at
    // once.
    sliderAttachments.clear();
    bind (*freqSlider, "EQ Frequency Band " + suffix);
    bind (*gainSlider, "EQ Gain Band " + suffix);
    bind (*qSlider, "EQ Q Band " + suffix);

    // The type list must already be filled, since the new attachment selects an item at once.
    comboBoxAttachments.clear();
    comboBoxAttachments.add (
        new juce::AudioProcessorValueTreeState::ComboBoxAttachment (state, "EQ Type " + suffix, *typeBox));
}
