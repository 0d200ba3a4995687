/*
 * Builds the naming panel and keeps three things consistent while the user types: the text holds
 * only permitted characters, the save button is enabled only for a non-empty name, and a pending
 * overwrite confirmation is dropped when the text changes. The label creates a new editor whenever
 * it is opened, so the filter and listener are attached in editorShown each time. Return and
 * Escape are turned into clicks of the two buttons, so the owner has just one path for each
 * action.
 */
#include "PresetNamePrompt.h"

namespace
{
const juce::String forbidden_characters (".\\/<>:\"|?*");
} // namespace

// Removes the characters and puts nothing in their place: "a.b:c" becomes "abc".
juce::String PresetNameInputFilter::withoutForbiddenCharacters (const juce::String& text)
{
    return text.removeCharacters (forbidden_characters);
}

// Sees each insertion before it enters the field, pasted text included.
juce::String PresetNameInputFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    return withoutForbiddenCharacters (newInput);
}

PresetNamePrompt::PresetNamePrompt()
{
    nameLabel = std::make_unique<juce::Label> ("presetName", juce::String());
    addAndMakeVisible (*nameLabel);
    nameLabel->setFont (juce::Font (22.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    nameLabel->setJustificationType (juce::Justification::centred);
    // Editable on a single or double click; the final false keeps the typed text when the field
    // loses focus.
    nameLabel->setEditable (true, true, false);
    nameLabel->setColour (juce::Label::backgroundColourId, juce::Colour (0x20ffffff));
    nameLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    nameLabel->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    nameLabel->addListener (this);

    cancelButton = std::make_unique<juce::TextButton> ("cancel");
    addAndMakeVisible (*cancelButton);
    cancelButton->setButtonText (TRANS ("CANCEL"));

    saveButton = std::make_unique<juce::TextButton> ("savePreset");
    addAndMakeVisible (*saveButton);
    saveButton->setButtonText (TRANS ("SAVE"));
    // The save button keeps these bounds; resized() places the other three components only.
    saveButton->setBounds (50, 140, 170, 50);

    captionLabel = std::make_unique<juce::Label> ("new label", TRANS ("PRESET NAME"));
    addAndMakeVisible (*captionLabel);
    captionLabel->setFont (juce::Font (22.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    captionLabel->setJustificationType (juce::Justification::centredLeft);
    captionLabel->setEditable (false, false, false);
    captionLabel->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    captionLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    captionLabel->attachToComponent (nameLabel.get(), false);

    // Set after the children exist, because this calls resized(), which uses them.
    setSize (450, 240);
    // The field starts empty; a change of its text enables the button.
    saveButton->setEnabled (false);

    // The shortcuts serve when the field is not being edited; an open editor reports these keys
    // through the callbacks below.
    cancelButton->addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    saveButton->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
}

PresetNamePrompt::~PresetNamePrompt()
{
    // An editor still open has this object as a listener, which must be gone before the label and
    // its editor are destroyed.
    if (auto* editor = nameLabel->getCurrentTextEditor())
        editor->removeListener (this);
    nameLabel->removeListener (this);
}

void PresetNamePrompt::resized()
{
    const int w = getWidth();
    nameLabel->setBounds (50, 80, w - 100, 50);
    cancelButton->setBounds (w - 220, 140, 170, 50);
    // Placed after the name field: the caption is attached to that field and is moved along with
    // it, which would undo bounds set earlier.
    captionLabel->setBounds (50, 50, w - 100, 30);
}

void PresetNamePrompt::lookAndFeelChanged()
{
    // The label keeps a copy of the colour, so it is fetched again whenever the look and feel
    // changes.
    nameLabel->setColour (juce::Label::outlineColourId,
                          getLookAndFeel().findColour (juce::TextButton::buttonOnColourId));
}

juce::String PresetNamePrompt::currentName() const
{
    if (auto* editor = nameLabel->getCurrentTextEditor())
        return editor->getText();
    return nameLabel->getText();
}

void PresetNamePrompt::labelTextChanged (juce::Label* label)
{
    // currentName() is used because the change can arrive while an editor is open.
    if (label == nameLabel.get())
        saveButton->setEnabled (currentName().isNotEmpty());
}

void PresetNamePrompt::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    if (label != nameLabel.get())
        return;
    // A name pre-filled from a file made elsewhere may hold characters a new name may not.
    editor.setText (PresetNameInputFilter::withoutForbiddenCharacters (editor.getText()), false);
    // The editor takes ownership of the filter, as the true says. It is installed after the text
    // is cleaned, since it only treats new input.
    editor.setInputFilter (new PresetNameInputFilter(), true);
    editor.addListener (this);
}

void PresetNamePrompt::textEditorTextChanged (juce::TextEditor& editor)
{
    // A changed name needs a new confirmation before it overwrites anything.
    saveButton->setButtonText (TRANS ("SAVE"));
    // Together with the caption, the subtext and the colour are what the owner sets when it asks
    // for confirmation.
    saveButton->getProperties().remove ("subtext");
    saveButton->removeColour (juce::TextButton::buttonOnColourId);
    saveButton->setEnabled (editor.getText().isNotEmpty());
}

void PresetNamePrompt::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Clicked once the field has taken the typed name; a disabled button ignores it.
    saveButton->triggerClick();
}

void PresetNamePrompt::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // The click is delivered later as a message, so the panel is not closed from inside the
    // editor's own callback.
    cancelButton->triggerClick();
}
