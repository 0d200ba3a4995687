#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/Setup/Setup_row.h"

// The speaker table's rows (one per speaker of the edited setup, in display order, tinted red
// for errors and yellow for warnings of the last validation) and the editors of its cells.
// Every editor names its row by index and looks it up at each use, so a row that moved or
// went away (a delete, a sort, a new setup) is never written through: an editor whose row
// is gone does nothing until the table rebinds it.
class SpeakerTableListBoxModel : public juce::TableListBoxModel, public juce::Button::Listener
{
public:
    enum Column
    {
        outputChannelColumn = 1,
        nameColumn,
        typeColumn,
        positionXColumn,
        positionYColumn,
        positionZColumn,
        gainColumn,
        deleteColumn
    };

    // A cell editor's link to its row.
    class Row_binding
    {
    public:
        Row_binding (SpeakerTableListBoxModel& model, std::size_t row) : model (model), row (row) {}
        // The row now at the bound index; null when there is none.
        Setup_row* get() const;
        std::size_t index() const { return row; }
        void rebind (std::size_t new_row) { row = new_row; }

    private:
        SpeakerTableListBoxModel& model;
        std::size_t row;
    };

    template <typename Field> class BaseEdit : public juce::TextEditor, public juce::TextEditor::Listener
    {
    public:
        BaseEdit (SpeakerTableListBoxModel& model, std::size_t row);
        // Binds the editor to another row and shows its value.
        virtual void rebind (std::size_t row);
        void textEditorFocusLost (juce::TextEditor&) override;

    protected:
        // The bound row's field; null when the row is gone.
        virtual Field* field (Setup_row& row) const = 0;
        Field* bound_field() const;
        // Tells the nearest enclosing Speakers_changed_listener.
        void notify();

        Row_binding binding;
    };

    class ChannelEdit : public BaseEdit<int>
    {
    public:
        ChannelEdit (SpeakerTableListBoxModel& model, std::size_t row);
        void rebind (std::size_t row) override;
        void textEditorTextChanged (juce::TextEditor&) override;

    private:
        int* field (Setup_row& row) const override { return &row.output_channel; }
    };

    class NameEdit : public BaseEdit<std::string>
    {
    public:
        NameEdit (SpeakerTableListBoxModel& model, std::size_t row);
        void rebind (std::size_t row) override;
        void textEditorTextChanged (juce::TextEditor&) override;

    private:
        std::string* field (Setup_row& row) const override { return &row.name; }
    };

    class CoordEdit : public BaseEdit<double>
    {
    public:
        enum Axis
        {
            x,
            y,
            z
        };
        // The table shows factor x the stored value (-1 for the model's z shown as Y).
        CoordEdit (SpeakerTableListBoxModel& model, std::size_t row, Axis axis, double factor);
        void rebind (std::size_t row) override;
        void textEditorTextChanged (juce::TextEditor&) override;

        // What a typed text means: "," reads as ".", parsing stops at the first character that
        // does not fit a number, no number is 0.
        static double parse (const juce::String& text);

    private:
        double* field (Setup_row& row) const override;
        Axis axis;
        double factor;
    };

    class TypeEdit : public juce::ComboBox, public juce::ComboBox::Listener
    {
    public:
        TypeEdit (SpeakerTableListBoxModel& model, std::size_t row);
        void rebind (std::size_t row);
        void comboBoxChanged (juce::ComboBox*) override;

    private:
        Row_binding binding;
    };

    class DecibelEdit : public juce::Slider, public juce::Slider::Listener
    {
    public:
        DecibelEdit (SpeakerTableListBoxModel& model, std::size_t row);
        void rebind (std::size_t row);
        void sliderValueChanged (juce::Slider*) override;
        juce::String getTextFromValue (double value) override;
        double getValueFromText (const juce::String& text) override;

    private:
        Row_binding binding;
    };

    class DeleteButton : public juce::Button
    {
    public:
        DeleteButton (SpeakerTableListBoxModel& model, std::size_t row);
        void rebind (std::size_t row) { binding.rebind (row); }
        std::size_t index() const { return binding.index(); }
        // The row it deletes; null when it is gone.
        Setup_row* row() const { return binding.get(); }
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        Row_binding binding;
    };

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void sortOrderChanged (int columnId, bool forwards) override;
    void buttonClicked (juce::Button* button) override;

    // The table whose content a sort refreshes.
    void setTable (juce::TableListBox* table) { sortedTable = table; }

    // The text a cell shows; empty for a row or column that has none.
    juce::String cellText (int row, int columnId) const;

    std::vector<Setup_row> rows;

private:
    juce::TableListBox* sortedTable = nullptr;
};
