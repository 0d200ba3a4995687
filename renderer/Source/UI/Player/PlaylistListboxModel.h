#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/Player/Playlist.h"
#include "orvn_scene_view/TransformEditor.h"

class PlaylistComponent;

// The rows of the playlist table. Every visible cell is a live editor bound by pointer to
// one field of one item of the table's own playlist; the table rebinds the cells after
// every change of that playlist, and the owner ends open edits before it changes.
class PlaylistListboxModel : public juce::TableListBoxModel, public juce::Button::Listener
{
public:
    enum Column
    {
        playColumn = 1,
        fileColumn,
        automationColumn,
        startColumn,
        durationColumn,
        gainColumn,
        transformColumn,
        directOutColumn,
        deleteColumn
    };

    // Deletes its row. Bound to the whole item.
    class DeleteButton : public juce::Button
    {
    public:
        DeleteButton();
        void paintButton (juce::Graphics&, bool over, bool down) override;
        // White at 0.8, full while hovered, darkened while pressed.
        static juce::Colour iconColour (bool over, bool down);

        PlaylistItem* item = nullptr;
    };

    // Starts its row; lit while its item is the current one.
    class PlayButton : public DeleteButton
    {
    public:
        explicit PlayButton (const PlaylistListboxModel& model);
        void paintButton (juce::Graphics&, bool over, bool down) override;
        juce::Colour fillColour (bool over, bool down) const;

    private:
        const PlaylistListboxModel& model;
    };

    // The audio file's name without extension.
    class FileEdit : public juce::Label
    {
    public:
        FileEdit();
        void rebind (juce::File* file);

        juce::File* audioFile = nullptr;
    };

    // Whether the item has scene automation, and whether it fits the file.
    class AutomatedCheckmark : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        AutomatedCheckmark();
        void rebind (PlaylistItem* item);
        void paint (juce::Graphics&) override;

        PlaylistItem* item = nullptr;
    };

    // A text cell editing a T in place.
    template <typename T> class BaseEdit : public juce::Label, public juce::Label::Listener
    {
    public:
        BaseEdit()
        {
            setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
            setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
            setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
            setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
            addListener (this);
            setFont (juce::Font (25.0f, juce::Font::plain));
            setEditable (true, false, false);
            setMouseCursor (juce::MouseCursor::IBeamCursor);
        }
        ~BaseEdit() override { removeListener (this); }

        virtual void rebind (T* value) { bound = value; }

        void editorShown (juce::Label*, juce::TextEditor& editor) override
        {
            editor.setInputRestrictions (maxLength, allowedCharacters);
            editor.setSelectAllWhenFocused (true);
            editor.setBounds (0, (getHeight() - 25) / 2, getWidth(), 25);
        }
        void labelTextChanged (juce::Label*) override {}

        T* bound = nullptr;
        int maxLength = 3;
        juce::String allowedCharacters{"0123456789"};
    };

    // The start. What is typed is read as the playlist reader reads a start: hundredths in
    // the fourth field, carrying into the seconds above 99.
    class TimecodeEdit : public BaseEdit<orvn::Timecode>
    {
    public:
        explicit TimecodeEdit (orvn::Timecode* start);
        void rebind (orvn::Timecode* start) override;
        void labelTextChanged (juce::Label*) override;
    };

    // The file's length as a timecode; read-only.
    class DurationEdit : public juce::Label
    {
    public:
        DurationEdit();
        void rebind (PlaylistItem* item);
    };

    // The gain in decibels, -100 (none) to +24.
    class DecibelEdit : public juce::Slider, public juce::Slider::Listener
    {
    public:
        DecibelEdit();
        ~DecibelEdit() override;
        virtual void rebind (double* gain);
        void sliderValueChanged (juce::Slider*) override;
        static juce::String decibelText (double decibels);

        double* bound = nullptr;
    };

    // Opens the transform editor for the item's transform in a call-out.
    class TransformEdit : public juce::Button, public TransformEditor::Listener
    {
    public:
        TransformEdit();
        ~TransformEdit() override;
        void clicked() override;
        void paintButton (juce::Graphics&, bool over, bool down) override;
        void transformChanged (TransformEditor* editor) override;
        // Closes the call-out; what its editor reports afterwards is ignored.
        void dismissCallOut();

        Transform* transform = nullptr;
        juce::Component::SafePointer<TransformEditor> editor;
        juce::Component::SafePointer<juce::CallOutBox> callOut;
    };

    // The direct-out flag; on the current item's row drawn as the row's text.
    class BoolEdit : public juce::ToggleButton, public juce::Button::Listener
    {
    public:
        explicit BoolEdit (const PlaylistListboxModel& model);
        ~BoolEdit() override;
        void buttonClicked (juce::Button*) override;
        void buttonStateChanged() override;
        void paintButton (juce::Graphics&, bool over, bool down) override;

        bool* directOut = nullptr;

    private:
        const PlaylistListboxModel& model;
    };

    PlaylistListboxModel (Playlist& items, PlaylistComponent& owner);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;
    void cellClicked (int row, int column, const juce::MouseEvent&) override;
    void cellDoubleClicked (int row, int column, const juce::MouseEvent&) override;
    void sortOrderChanged (int column, bool forwards) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int row) override;
    void deleteKeyPressed (int row) override;
    void buttonClicked (juce::Button*) override;

    // The row's menu: "Play File [RETURN]" and "Open Containing Folder".
    juce::PopupMenu rowMenu() const;
    void menuChosen (int result, int row, const juce::File& file);

    static const char* tooltipOf (int column);

    Playlist& tableItems;
    // The row last painted as the current item; -1 for none.
    int currentIndex = -1;
    PlaylistComponent& owner;
};
