/*
 * Lays out nine editable number cells and carries values between their texts and floats.
 * setTransform writes the texts silently and getTransform parses them; an edit reaches the
 * listeners through labelTextChanged, which passes no values, so a listener reads them with
 * getTransform. These methods share one value order, and both keep previous up to date as the
 * fallback for text that gives no finite number.
 */
#include "TransformEditor.h"

#include <cmath>
#include <iostream>

#include "zk_utils/Number_text.h"

namespace
{
// Left edges of the cells; resized places the X, Y and Z headings at the same positions, so both
// must change together.
constexpr int columns_x[] = {100, 160, 220};
// Rows of the value order: SCALE, ROTATE, MOVE.
constexpr int rows_y[] = {130, 90, 50};

std::unique_ptr<juce::Label> make_label (const char* text, float height, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label> (juce::String(), juce::translate (text));
    label->setFont (juce::Font (height, juce::Font::plain).withTypefaceStyle ("Regular"));
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    return label;
}

// For example, -0.004 is first formatted as "-0.00" and then shown as "0.00", while -0.006 stays
// "-0.01".
juce::String two_decimals (float value)
{
    // Values that round to zero show without a sign.
    return juce::String (static_cast<double> (value), 2).replace ("-0.00", "0.00");
}
} // namespace

TransformEditor::TransformEditor()
{
    move_caption = make_label ("MOVE", 20.0f, juce::Justification::centredRight);
    rotate_caption = make_label ("ROTATE", 20.0f, juce::Justification::centredRight);
    scale_caption = make_label ("SCALE", 20.0f, juce::Justification::centredRight);
    move_caption->setBounds (10, 50, 80, 30);
    rotate_caption->setBounds (10, 90, 80, 30);
    scale_caption->setBounds (10, 130, 80, 30);
    x_heading = make_label ("X", 22.0f, juce::Justification::centred);
    y_heading = make_label ("Y", 22.0f, juce::Justification::centred);
    z_heading = make_label ("Z", 22.0f, juce::Justification::centred);
    for (auto* label : {move_caption.get(),
                        rotate_caption.get(),
                        scale_caption.get(),
                        x_heading.get(),
                        y_heading.get(),
                        z_heading.get()})
        addAndMakeVisible (label);

    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        // The starting texts agree with the initial contents of previous, so the fallback matches
        // the display even before setTransform is called.
        const bool scale = i < 3;
        auto& cell = cells[i];
        cell = make_label (scale ? "+1.00" : "+0.00", 16.0f, juce::Justification::centredLeft);
        cell->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 16.0f, juce::Font::plain)
                           .withTypefaceStyle ("Regular"));
        // Dropping the white set by make_label lets the cells take their text colour from the look
        // and feel.
        cell->removeColour (juce::Label::textColourId);
        cell->setColour (juce::Label::backgroundColourId, juce::Colour (0x20ffffff));
        // The last argument makes a loss of focus commit the typed text instead of discarding it.
        cell->setEditable (true, true, false);
        // Index 5, for instance, is column 2 and row 1: x = 220, y = 90, the Z cell of ROTATE.
        cell->setBounds (columns_x[i % 3], rows_y[i / 3], 50, 30);
        cell->addListener (this);
        addAndMakeVisible (*cell);
    }
    // This calls resized, which dereferences the headings, so they must exist by now.
    setSize (290, 180);
}

TransformEditor::~TransformEditor() = default;

void TransformEditor::resized()
{
    x_heading->setBounds (100, 10, 50, 30);
    y_heading->setBounds (160, 10, 50, 30);
    z_heading->setBounds (220, 10, 50, 30);
}

void TransformEditor::setTransform (
    float sx, float sy, float sz, float rx, float ry, float rz, float tx, float ty, float tz)
{
    // Must list the values in the same order as the pointers in getTransform, or values would
    // change cells on a round trip.
    const float values[] = {sx, sy, sz, rx, ry, rz, tx, ty, tz};
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        auto& cell = *cells[i];
        // Never overwrite what the user is typing.
        if (cell.isBeingEdited())
            continue;
        // A value that is not finite is still shown but never remembered, so previous holds finite
        // numbers only.
        if (std::isfinite (values[i]))
            previous[i] = values[i];
        const auto text = two_decimals (values[i]);
        // Without a notification labelTextChanged does not run, so a listener may call
        // setTransform in answer to an edit without setting itself off again.
        if (text != cell.getText())
            cell.setText (text, juce::dontSendNotification);
    }
}

void TransformEditor::getTransform (
    float& sx, float& sy, float& sz, float& rx, float& ry, float& rz, float& tx, float& ty, float& tz) const
{
    float* values[] = {&sx, &sy, &sz, &rx, &ry, &rz, &tx, &ty, &tz};
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        // The text is the source, so digits beyond the second decimal are lost: 0.126 given to
        // setTransform reads back as 0.13, and previous then holds that too.
        previous[i] = read_value (cells[i]->getText(), previous[i]);
        *values[i] = previous[i];
    }
}

float TransformEditor::read_value (const juce::String& text, float previous_value)
{
    // Narrowing comes before the test, so a double too large for a float turns infinite and is
    // refused as well.
    const auto value = static_cast<float> (zk::number_at_start (text));
    if (std::isfinite (value))
        return value;
    std::clog << "Warning: transform value \"" << text << "\" is not a finite number, keeping " << previous_value
              << std::endl;
    return previous_value;
}

void TransformEditor::addListener (Listener* listener)
{
    jassert (listener != nullptr);
    listeners.add (listener);
}

void TransformEditor::labelTextChanged (juce::Label*)
{
    // A listener may delete this editor during the callback; the checker notices and stops the
    // loop before it touches the destroyed list.
    const juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [this] (Listener& listener) { listener.transformChanged (this); });
}
