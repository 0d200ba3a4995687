/*
 * Declares the table model and the cell components it creates for the playlist. A cell joins a
 * JUCE widget with RowBinding, which holds a reference to the entries and a row number; rebind
 * moves the cell to another row and entry() finds the data. Time and gain cells share BaseEdit,
 * whose subclasses pick a field and format it. The entries must outlive the model and its cells,
 * as both keep references.
 */
#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "orvn_osc_client/PlayerState.h"

namespace orvn::remote
{
class PlayerComponent;

// The read-only playlist rows of the player page. Its cells are bound to a row number and look
// the row up in `entries` each time they use it, since every reply replaces the rows.
class PlaylistListboxModel : public juce::TableListBoxModel, public juce::Button::Listener
{
public:
    // JUCE column ids must not be 0, hence the start at 1; PlaylistTableListBox adds its columns
    // under these ids.
    enum Column
    {
        playColumn = 1,
        fileColumn,
        automationColumn,
        startColumn,
        gainColumn,
        directOutColumn
    };

    // A cell's view of its row; null when the row is gone.
    class RowBinding
    {
    public:
        explicit RowBinding (const std::vector<orvn::PlaylistEntry>& entries) : entries (entries) {}
        virtual ~RowBinding() = default;

        // Cells that copy data into their widget override this and call it first, so that entry()
        // already sees the new row.
        virtual void rebind (int newRow) { row = newRow; }
        int getRow() const { return row; }
        // The pointer goes into the vector and is void once the rows are replaced, so fetch it for
        // each use and do not keep it.
        const orvn::PlaylistEntry* entry() const
        {
            return row >= 0 && row < (int)entries.size() ? &entries[(size_t)row] : nullptr;
        }

    private:
        const std::vector<orvn::PlaylistEntry>& entries;
        // Stays -1 until the first rebind, which makes entry() null.
        int row = -1;
    };

    class PlayButton : public juce::Button, public RowBinding
    {
    public:
        PlayButton (const std::vector<orvn::PlaylistEntry>& entries, const PlaylistListboxModel& model);
        void paintButton (juce::Graphics&, bool over, bool down) override;
        // The colour the triangle is filled with.
        juce::Colour fillColour (bool over, bool down) const;

    private:
        const PlaylistListboxModel& model;
    };

    class FileEdit : public juce::Label, public RowBinding
    {
    public:
        explicit FileEdit (const std::vector<orvn::PlaylistEntry>& entries);
        void rebind (int newRow) override;
    };

    // Draws a check mark for an automated row, or a warning triangle when the audio and automation
    // channel counts differ; without automation it draws nothing.
    class AutomatedCheckmark : public juce::Component, public juce::SettableTooltipClient, public RowBinding
    {
    public:
        explicit AutomatedCheckmark (const std::vector<orvn::PlaylistEntry>& entries);
        void rebind (int newRow) override;
        void paint (juce::Graphics&) override;
    };

    // A read-only text cell showing one field of its row as T.
    template <typename T> class BaseEdit : public juce::Label, public RowBinding
    {
    public:
        explicit BaseEdit (const std::vector<orvn::PlaylistEntry>& entries) : RowBinding (entries)
        {
            setFont (juce::Font (25.0f));
            setMouseCursor (juce::MouseCursor::IBeamCursor);
            setEditable (false);
            setWantsKeyboardFocus (false);
        }
        // Works the same for each T: field picks the value and show formats it, both supplied by
        // the subclass. The text is set without notification, so label listeners do not take it
        // for an edit.
        void rebind (int newRow) override
        {
            RowBinding::rebind (newRow);
            if (const auto* e = entry())
                setText (show (field (*e)), juce::dontSendNotification);
        }

    protected:
        // Returns a reference, so an override must name a member of the entry and not a temporary.
        virtual const T& field (const orvn::PlaylistEntry&) const = 0;
        virtual juce::String show (const T&) const = 0;
    };

    class TimecodeEdit : public BaseEdit<orvn::Timecode>
    {
    public:
        using BaseEdit::BaseEdit;

    protected:
        const orvn::Timecode& field (const orvn::PlaylistEntry& e) const override { return e.start; }
        juce::String show (const orvn::Timecode& start) const override { return start.toString(); }
    };

    class DecibelEdit : public BaseEdit<float>
    {
    public:
        using BaseEdit::BaseEdit;

    protected:
        const float& field (const orvn::PlaylistEntry& e) const override { return e.gain; }
        juce::String show (const float& gain) const override;
    };

    // The direct-out flag; on the current row drawn as the row's text.
    class BoolEdit : public juce::ToggleButton, public RowBinding
    {
    public:
        BoolEdit (const std::vector<orvn::PlaylistEntry>& entries, const PlaylistListboxModel& model);
        void rebind (int newRow) override;
        void paintButton (juce::Graphics&, bool over, bool down) override;

    private:
        const PlaylistListboxModel& model;
    };

    PlaylistListboxModel (std::vector<orvn::PlaylistEntry>& entries, PlayerComponent& owner);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    // Empty because the cells of all six columns are components that paint themselves.
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;
    void cellDoubleClicked (int row, int column, const juce::MouseEvent&) override;
    void sortOrderChanged (int column, bool forwards) override;
    void returnKeyPressed (int row) override;
    void buttonClicked (juce::Button*) override;

    // The row drawn as current, or -1 for none. It is a plain value: after a change the table has
    // to be repainted to show it.
    int currentIndex = -1;

private:
    std::vector<orvn::PlaylistEntry>& entries;
    PlayerComponent& owner;
};
} // namespace orvn::remote
