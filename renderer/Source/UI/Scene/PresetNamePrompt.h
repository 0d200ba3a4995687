#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// Drops the characters a preset name cannot hold, so every name is a plain file name.
class PresetNameInputFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

    // The text without full stop, slash, backslash, < > : " | ? and *.
    static juce::String withoutForbiddenCharacters (const juce::String& text);
};

// The panel in which a preset name is typed. Its owner listens to the name field and the two
// buttons, recognising them by their component names ("presetName", "savePreset", "cancel");
// the prompt only keeps the field clean and the save button in step with the name.
class PresetNamePrompt : public juce::Component, private juce::TextEditor::Listener, public juce::Label::Listener
{
public:
    PresetNamePrompt();
    ~PresetNamePrompt() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void lookAndFeelChanged() override;
    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;

    // The name as typed: the open editor's text, else the field's.
    juce::String currentName() const;

    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::TextButton> cancelButton;
    std::unique_ptr<juce::TextButton> saveButton;
    std::unique_ptr<juce::Label> captionLabel;

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    // One press does it: the field's editor would otherwise only close on the first.
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNamePrompt)
};
