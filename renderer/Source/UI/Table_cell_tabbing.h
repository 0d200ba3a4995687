#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// Tab and Shift+Tab in a table cell's open text editor move to the next and previous cell
// that takes typed text, row after row, as a spreadsheet does, and go no further: the page
// keys above never see them. At the table's first or last such cell the edit stays open.
// Anywhere else the keys pass on.
class Table_cell_tabbing : private juce::KeyListener
{
public:
    // isTextCell: whether a cell's component takes typed text; edit: opens its editor with the
    // keyboard focus (after the edit being left has ended, so a refresh it causes is over).
    Table_cell_tabbing (juce::TableListBox& table,
                        std::function<bool (juce::Component& cell)> isTextCell,
                        std::function<void (juce::Component& cell)> endEdit,
                        std::function<void (juce::Component& cell)> edit);
    ~Table_cell_tabbing() override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

private:
    struct Cell
    {
        int row = -1;
        int columnIndex = -1;
    };
    // The text cell whose editor has the keyboard focus; row -1 when there is none.
    Cell focusedCell() const;

    juce::TableListBox& table;
    std::function<bool (juce::Component&)> isTextCell;
    std::function<void (juce::Component&)> endEdit;
    std::function<void (juce::Component&)> edit;
};
