/*
 * Implements the text, type and gain editors and the delete button of the speaker table. A change
 * handler looks its row up through Row_binding, returns if it is gone, stores the converted value
 * and notifies last, so a listener that changes the rows cannot leave it holding a dead pointer.
 * In the other direction, rebind points an editor at a row and shows the stored value without
 * sending a change message.
 */
#include <cmath>
#include <cstdlib>

#include "UI/Setup/SpeakerTableListBoxModel.h"
#include "UI/Setup/Speaker_cell_text.h"
#include "UI/Setup/Speakers_changed_listener.h"

namespace model = zk::orvane::model;

namespace
{
constexpr double silence_decibels = -100.0, max_decibels = 24.0;

void notify_from (juce::Component& editor)
{
    // Stops at the first listener found, so those further up are not told; with none above, the
    // change is stored but goes unreported.
    for (auto* parent = editor.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* listener = dynamic_cast<Speakers_changed_listener*> (parent))
        {
            listener->speakersChanged (&editor);
            return;
        }
}

bool hasFocusInside (juce::Component& component)
{
    return component.hasKeyboardFocus (true);
}
} // namespace

Setup_row* SpeakerTableListBoxModel::Row_binding::get() const
{
    // The pointer goes into the model's vector and dies when the vector reallocates or the row is
    // erased, so it must be fetched afresh for each use.
    return row < model.rows.size() ? &model.rows[row] : nullptr;
}

// Shows no value yet: field() is still pure virtual while the base is being constructed, so each
// derived constructor calls rebind itself. It also replaces the digit filter set here with its
// own.
template <typename Field>
SpeakerTableListBoxModel::BaseEdit<Field>::BaseEdit (SpeakerTableListBoxModel& model, std::size_t row)
    : binding (model, row)
{
    setMultiLine (false);
    setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00ffffff));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setSelectAllWhenFocused (true);
    setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 22.0f, juce::Font::plain));
    addListener (this);
    setInputRestrictions (3, "0123456789");
}

template <typename Field> void SpeakerTableListBoxModel::BaseEdit<Field>::rebind (std::size_t row)
{
    binding.rebind (row);
}

template <typename Field> Field* SpeakerTableListBoxModel::BaseEdit<Field>::bound_field() const
{
    auto* row = binding.get();
    return row != nullptr ? field (*row) : nullptr;
}

template <typename Field> void SpeakerTableListBoxModel::BaseEdit<Field>::textEditorFocusLost (juce::TextEditor&)
{
    // The virtual call reaches the derived rebind, which replaces the typed text by the standard
    // form of the stored value: "007" in a channel cell becomes "7", "1,5" in a coordinate cell
    // becomes "+1.50".
    rebind (binding.index());
    // Focusing the cell selects all its text; without collapsing the selection to the caret it
    // would stay marked after the user has left.
    const int caret = getCaretPosition();
    setHighlightedRegion ({caret, caret});
}

template <typename Field> void SpeakerTableListBoxModel::BaseEdit<Field>::notify()
{
    notify_from (*this);
}

// The template's members are defined in this source file, so other files can link only to the
// instantiations named here; a new field type needs its own line.
template class SpeakerTableListBoxModel::BaseEdit<int>;
template class SpeakerTableListBoxModel::BaseEdit<double>;
template class SpeakerTableListBoxModel::BaseEdit<std::string>;

SpeakerTableListBoxModel::ChannelEdit::ChannelEdit (SpeakerTableListBoxModel& model, std::size_t row)
    : BaseEdit<int> (model, row)
{
    setInputRestrictions (3, "0123456789");
    rebind (row);
}

void SpeakerTableListBoxModel::ChannelEdit::rebind (std::size_t row)
{
    BaseEdit<int>::rebind (row);
    // The false keeps setText from sending a change message, which would run textEditorTextChanged
    // and report an edit the user did not make.
    if (auto* channel = bound_field())
        setText (speaker_cell_text::channel (*channel), false);
}

void SpeakerTableListBoxModel::ChannelEdit::textEditorTextChanged (juce::TextEditor&)
{
    auto* channel = bound_field();
    if (channel == nullptr)
        return;
    // The leading digits; none (an emptied cell) is channel 0, stored as -1: no output.
    const auto digits = getText().initialSectionContainingOnly ("0123456789");
    *channel = digits.getIntValue() - 1;
    notify();
}

SpeakerTableListBoxModel::NameEdit::NameEdit (SpeakerTableListBoxModel& model, std::size_t row)
    : BaseEdit<std::string> (model, row)
{
    setInputRestrictions (16, {});
    rebind (row);
}

void SpeakerTableListBoxModel::NameEdit::rebind (std::size_t row)
{
    BaseEdit<std::string>::rebind (row);
    // The name is taken by its byte count and must be valid UTF-8; parse_speaker_setup refuses
    // files where it is not.
    if (auto* name = bound_field())
        setText (juce::String::fromUTF8 (name->data(), static_cast<int> (name->size())), false);
}

void SpeakerTableListBoxModel::NameEdit::textEditorTextChanged (juce::TextEditor&)
{
    auto* name = bound_field();
    if (name == nullptr)
        return;
    *name = getText().toStdString();
    notify();
}

SpeakerTableListBoxModel::CoordEdit::CoordEdit (SpeakerTableListBoxModel& model,
                                                std::size_t row,
                                                Axis axis_,
                                                double factor_)
    : BaseEdit<double> (model, row), axis (axis_), factor (factor_)
{
    setInputRestrictions (6, "0123456789.,+ -");
    rebind (row);
}

double* SpeakerTableListBoxModel::CoordEdit::field (Setup_row& row) const
{
    switch (axis)
    {
    case x:
        return &row.position.x;
    case y:
        return &row.position.y;
    default:
        return &row.position.z;
    }
}

void SpeakerTableListBoxModel::CoordEdit::rebind (std::size_t row)
{
    BaseEdit<double>::rebind (row);
    // Never while the user types: the reformatted text would replace what is being typed.
    if (hasFocusInside (*this))
        return;
    if (auto* value = bound_field())
        setText (speaker_cell_text::coordinate (factor * *value), false);
}

double SpeakerTableListBoxModel::CoordEdit::parse (const juce::String& text)
{
    const auto plain = text.replaceCharacter (',', '.').toStdString();
    const double value = std::strtod (plain.c_str(), nullptr);
    // strtod also reads "inf" and "nan" and overflows on "1e999"; such results become 0 so that
    // they do not reach a row.
    return std::isfinite (value) ? value : 0.0;
}

void SpeakerTableListBoxModel::CoordEdit::textEditorTextChanged (juce::TextEditor&)
{
    auto* value = bound_field();
    if (value == nullptr)
        return;
    *value = parse (getText()) / factor;
    notify();
}

SpeakerTableListBoxModel::TypeEdit::TypeEdit (SpeakerTableListBoxModel& model, std::size_t row)
    : juce::ComboBox (juce::String()), binding (model, row)
{
    // Ids are the enum value plus 1, because ComboBox keeps id 0 for no selection; rebind adds the
    // same 1.
    for (const auto& [value, name] : model::_Speaker_type_VALUES_TO_NAMES)
        addItem (name, value + 1);
    addListener (this);
    rebind (row);
}

void SpeakerTableListBoxModel::TypeEdit::rebind (std::size_t row)
{
    binding.rebind (row);
    if (auto* speaker = binding.get())
        setSelectedId (speaker->type + 1, juce::dontSendNotification);
}

void SpeakerTableListBoxModel::TypeEdit::comboBoxChanged (juce::ComboBox*)
{
    auto* speaker = binding.get();
    if (speaker == nullptr || getSelectedItemIndex() < 0)
        return;
    // The list position is stored as the type, which agrees with the ids only while the enum
    // values run 0, 1, 2 and on without gaps.
    speaker->type = getSelectedItemIndex();
    notify_from (*this);
}

SpeakerTableListBoxModel::DecibelEdit::DecibelEdit (SpeakerTableListBoxModel& model, std::size_t row)
    : juce::Slider ("DecibelEdit"), binding (model, row)
{
    setSliderStyle (juce::Slider::LinearBar);
    setRange (silence_decibels, max_decibels, 0.0);
    // Puts 0 dB at the middle of the bar, where a linear scale would have -38 dB. The skew is
    // computed from the range, so setRange must come first.
    setSkewFactorFromMidPoint (0.0);
    setDoubleClickReturnValue (true, 0.0);
    getProperties().set ("fontName", juce::Font::getDefaultMonospacedFontName());
    getProperties().set ("fontHeight", 18.0);
    setColour (juce::Slider::trackColourId, juce::Colour (0x00000000));
    addListener (this);
    rebind (row);
}

void SpeakerTableListBoxModel::DecibelEdit::rebind (std::size_t row)
{
    binding.rebind (row);
    // The slider clamps what it shows without touching the row: a gain of 20, about 26 dB, shows
    // as +24.00 but stays 20 until the user moves the slider.
    if (auto* speaker = binding.get())
        setValue (speaker_cell_text::gain_to_decibels (speaker->gain), juce::dontSendNotification);
}

void SpeakerTableListBoxModel::DecibelEdit::sliderValueChanged (juce::Slider*)
{
    auto* speaker = binding.get();
    if (speaker == nullptr)
        return;
    const double value = getValue();
    // The bottom of the range means silence and gives exactly 0, not the 0.00001 the formula has
    // for -100 dB; -20 dB gives 0.1.
    speaker->gain = value > silence_decibels ? std::pow (10.0, value / 20.0) : 0.0;
    notify_from (*this);
}

juce::String SpeakerTableListBoxModel::DecibelEdit::getTextFromValue (double value)
{
    if (value <= silence_decibels)
        return juce::String::fromUTF8 ("-\xe2\x88\x9e");
    return (value > 0.0 ? "+" : "") + juce::String (value, 2);
}

double SpeakerTableListBoxModel::DecibelEdit::getValueFromText (const juce::String& text)
{
    // Must come before parsing: parse finds no number in "-∞" and would return 0, turning a silent
    // speaker up to 0 dB.
    if (text.trim().startsWith (juce::String::fromUTF8 ("-\xe2\x88\x9e")))
        return silence_decibels;
    return CoordEdit::parse (text.trim());
}

SpeakerTableListBoxModel::DeleteButton::DeleteButton (SpeakerTableListBoxModel& model, std::size_t row)
    : juce::Button (juce::String()), binding (model, row)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SpeakerTableListBoxModel::DeleteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto colour = juce::Colours::white;
    if (!highlighted)
        colour = colour.darker (0.3f);
    if (down)
        colour = colour.darker (0.3f);

    // A can with three slots, and its lid with a handle, on a 32-unit grid.
    juce::Path can;
    can.addRectangle (13.0f, 2.0f, 6.0f, 3.0f);
    can.addRectangle (5.0f, 5.0f, 22.0f, 3.0f);
    juce::Path body;
    body.startNewSubPath (7.0f, 10.0f);
    body.lineTo (25.0f, 10.0f);
    body.lineTo (23.5f, 30.0f);
    body.lineTo (8.5f, 30.0f);
    body.closeSubPath();
    for (const float x : {11.0f, 15.0f, 19.0f})
        body.addRectangle (x, 13.0f, 2.0f, 14.0f);
    // The body and its slots run in the same direction, so the non-zero rule would fill the slots;
    // even-odd leaves them as holes. The can needs the rule too, as it is the path that gets
    // filled.
    body.setUsingNonZeroWinding (false);
    can.addPath (body);
    can.setUsingNonZeroWinding (false);

    const auto area = getLocalBounds().reduced (5).toFloat();
    g.setColour (colour);
    g.fillPath (can, can.getTransformToScaleToFit (area, true));
}
