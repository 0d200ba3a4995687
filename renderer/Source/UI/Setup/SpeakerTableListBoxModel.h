#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/Setup/Setup_row.h"

// The speaker table's rows: one per speaker of the edited setup, in display order, tinted red
// for errors and yellow for warnings of the last validation.
class SpeakerTableListBoxModel : public juce::TableListBoxModel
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

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;

    // The text a cell shows; empty for a row or column that has none.
    juce::String cellText (int row, int columnId) const;

    std::vector<Setup_row> rows;
};
