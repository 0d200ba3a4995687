/*
 * Moves an open text edit from cell to cell of a table on Tab and Shift+Tab. keyPressed locates
 * the focused cell, ends its edit through a callback, then walks forwards or backwards, scrolling
 * as it goes, until a cell takes text, and opens that one. A cell's place is flattened to one
 * number, so a single step also crosses from one row to the next.
 */
#include "Table_cell_tabbing.h"

Table_cell_tabbing::Table_cell_tabbing (juce::TableListBox& table_,
                                        std::function<bool (juce::Component&)> isTextCell_,
                                        std::function<void (juce::Component&)> endEdit_,
                                        std::function<void (juce::Component&)> edit_)
    : table (table_), isTextCell (std::move (isTextCell_)), endEdit (std::move (endEdit_)), edit (std::move (edit_))
{
    // The table must outlive this object, since the destructor unregisters through the same
    // reference.
    table.addKeyListener (this);
}

Table_cell_tabbing::~Table_cell_tabbing()
{
    table.removeKeyListener (this);
}

Table_cell_tabbing::Cell Table_cell_tabbing::focusedCell() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || !table.isParentOf (focused))
        return {};
    auto& header = table.getHeader();
    const int columns = header.getNumColumns (true);
    // Only the rows on screen have cell components.
    for (int row = 0; row < table.getNumRows(); ++row)
        for (int index = 0; index < columns; ++index)
            if (auto* cell = table.getCellComponent (header.getColumnIdOfIndex (index, true), row))
                if ((cell == focused || cell->isParentOf (focused)) && isTextCell (*cell))
                    return {row, index};
    return {};
}

bool Table_cell_tabbing::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto modifiers = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::tabKey || modifiers.isCommandDown() || modifiers.isAltDown())
        return false;
    // Found before endEdit runs, because closing the editor can take the focus away from the cell.
    const Cell from = focusedCell();
    if (from.row < 0)
        return false;

    auto& header = table.getHeader();
    const int columns = header.getNumColumns (true);
    const int step = modifiers.isShiftDown() ? -1 : 1;
    // With 4 columns, position 7 is row 1, index 3; one step on, 8 is row 2, index 0.
    const auto cellAt = [&] (int position)
    { return table.getCellComponent (header.getColumnIdOfIndex (position % columns, true), position / columns); };

    if (auto* current = cellAt (from.row * columns + from.columnIndex))
        endEdit (*current);
    for (int position = from.row * columns + from.columnIndex + step;
         position >= 0 && position < table.getNumRows() * columns;
         position += step)
    {
        // Ending the edit may have refreshed the table: cells are looked up afresh.
        table.scrollToEnsureRowIsOnscreen (position / columns);
        if (auto* cell = cellAt (position); cell != nullptr && isTextCell (*cell))
        {
            edit (*cell);
            return true;
        }
    }
    // No cell further on: the edit goes on where it was.
    if (auto* current = cellAt (from.row * columns + from.columnIndex))
        edit (*current);
    // The key counts as handled even here, so Tab cannot move the focus out of the table.
    return true;
}
