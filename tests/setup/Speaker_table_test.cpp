/*
 * Tests the speaker table's model and cell editors without the page around them. The fixture puts
 * a TableListBox inside a panel that counts change notices; show fills the model's rows and
 * refreshes the table, and cell fetches the live editor of a column and row. Tests then type,
 * click, sort or paint, and compare the model's rows with what the cells display. Edits and clicks
 * are mostly delivered through the message loop, so it has to be pumped before the rows or the
 * count are read.
 */
#include <gtest/gtest.h>

#include "UI/Setup/SpeakerTableListBoxModel.h"
#include "UI/Setup/Speakers_changed_listener.h"
#include "setup/Setup_builders.h"
#include "ui/Message_loop.h"
#include "ui/Ui_fixture.h"

using namespace setup_test;
using orvn_test::pump;
using Model = SpeakerTableListBoxModel;

namespace
{
// Stands in for the SPEAKERS page: holds the table and counts the editors' notices.
struct Counting_panel : juce::Component, Speakers_changed_listener
{
    // Nothing hands the panel to the model: notices reach it because the table is its child.
    int changes = 0;
    void speakersChanged (juce::Component*) override { ++changes; }
};

// Assigns only the Speaker part of the row, so errors and warnings stay empty. The type counts
// from 0: SPEAKER, SUB, DIRECT.
Setup_row row_of (const model::Speaker& speaker, int type = 0)
{
    Setup_row row;
    static_cast<model::Speaker&> (row) = speaker;
    row.type = type;
    return row;
}

class Speaker_table : public Themed_test
{
protected:
    Speaker_table()
    {
        auto& header = table.getHeader();
        // The ids are the model's column numbers: channel, name, type, three coordinates, gain,
        // delete. Eight columns of 100 fit the 900 wide panel, so all of them are in view.
        for (int id = 1; id <= 8; ++id)
            header.addColumn (juce::String (id), id, 100);
        table.setModel (&model);
        // The link is needed both ways: the table asks the model for cells, and the model works on
        // the table when rows change.
        model.setTable (&table);
        panel.addAndMakeVisible (table);
        panel.setSize (900, 400);
        table.setBounds (panel.getLocalBounds());
    }
    // Detaches the model while all members are alive, so the table asks nothing of it while being
    // torn down.
    ~Speaker_table() override { table.setModel (nullptr); }

    void show (std::vector<Setup_row> rows)
    {
        model.rows = std::move (rows);
        table.updateContent();
        // The table lays its rows out once more on the message loop.
        pump (20);
    }

    // As a keystroke does: the editor tells its listeners of the change asynchronously.
    static void typeInto (juce::TextEditor& editor, const juce::String& text)
    {
        editor.setText (text, true);
        pump (20);
    }

    // The table owns the editor, so the reference lasts only until a refresh removes or replaces
    // the cell. A wrong type or a missing cell throws, because ASSERT cannot be used in a function
    // that returns a value.
    template <typename Editor> Editor& cell (int column, int row)
    {
        auto* found = dynamic_cast<Editor*> (table.getCellComponent (column, row));
        if (found == nullptr)
            throw std::runtime_error ("no editor in column " + std::to_string (column));
        return *found;
    }

    // Declared before the table, so it is destroyed after it.
    Model model;
    Counting_panel panel;
    juce::TableListBox table;
};
} // namespace

TEST_F (Speaker_table, the_editors_show_and_store_their_fields_as_the_table_shows_them)
{
    show ({row_of (speaker ("Front", 0, 0.0, 0.0, 0.0)), row_of (speaker ("Back", 1, -0.001, 0.0, 0.0, 2.0))});
    auto& channel = cell<Model::ChannelEdit> (1, 0);
    EXPECT_EQ (channel.getText(), "1");
    // Channels are shown from 1 and stored from 0: "12" becomes 11, and an empty cell becomes -1,
    // which is shown as "0" after the refresh.
    typeInto (channel, "12");
    EXPECT_EQ (model.rows[0].output_channel, 11);
    typeInto (channel, "");
    EXPECT_EQ (model.rows[0].output_channel, -1);
    table.updateContent();
    EXPECT_EQ (cell<Model::ChannelEdit> (1, 0).getText(), "0");

    auto& x = cell<Model::CoordEdit> (4, 0);
    // A comma is taken as the decimal point. Typing stores the value at once; the text takes its
    // signed two-decimal form when the focus leaves.
    typeInto (x, "1,5");
    EXPECT_EQ (model.rows[0].position.x, 1.5);
    x.textEditorFocusLost (x);
    EXPECT_EQ (x.getText(), "+1.50");
    auto& y = cell<Model::CoordEdit> (5, 0);
    typeInto (y, "2");
    // The table's back/front axis is the model's z with its sign turned.
    EXPECT_EQ (model.rows[0].position.z, -2.0);
    auto& z = cell<Model::CoordEdit> (6, 0);
    // Negative zero is shown with a plus, but -0.001 in the second row keeps its minus as "-0.00".
    // The sign comes from the value, not from the rounded digits.
    typeInto (z, "-0");
    z.textEditorFocusLost (z);
    EXPECT_EQ (z.getText(), "+0.00");
    EXPECT_EQ (cell<Model::CoordEdit> (4, 1).getText(), "-0.00");
    EXPECT_EQ (cell<Model::CoordEdit> (5, 1).getText(), "+0.00");
    // Parsing skips the leading space and stops at the first character that does not belong to a
    // number; text without a number gives 0.
    EXPECT_EQ (Model::CoordEdit::parse (" +2.5e1x"), 25.0);
    EXPECT_EQ (Model::CoordEdit::parse ("abc"), 0.0);

    auto& name = cell<Model::NameEdit> (2, 0);
    EXPECT_EQ (name.getText(), "Front");
    // Sixteen characters fill the name; the seventeenth is refused and sends no notice.
    typeInto (name, "0123456789abcdef");
    name.moveCaretToEnd();
    name.insertTextAtCaret ("g");
    EXPECT_EQ (name.getText(), "0123456789abcdef");
    EXPECT_EQ (model.rows[0].name, "0123456789abcdef");

    auto& gain = cell<Model::DecibelEdit> (7, 0);
    EXPECT_EQ (gain.getTextFromValue (gain.getValue()), "0.00");
    // The cell shows decibels of the stored linear gain: 20 * log10 (2) = 6.02.
    EXPECT_EQ (cell<Model::DecibelEdit> (7, 1).getTextFromValue (cell<Model::DecibelEdit> (7, 1).getValue()), "+6.02");
    EXPECT_EQ (gain.getTextFromValue (-100.0), juce::String::fromUTF8 ("-\xe2\x88\x9e"));
    EXPECT_NEAR (gain.proportionOfLengthToValue (0.5), 0.0, 1e-9) << "0 dB at the middle";
    // The lowest value, shown as minus infinity, is stored as a gain of exactly 0. 6 dB is stored
    // as 10^(6/20) = 10^0.3, about 1.995.
    gain.setValue (-100.0, juce::sendNotificationSync);
    EXPECT_EQ (model.rows[0].gain, 0.0);
    gain.setValue (6.0, juce::sendNotificationSync);
    EXPECT_NEAR (model.rows[0].gain, std::pow (10.0, 0.3), 1e-12);

    auto& type = cell<Model::TypeEdit> (3, 0);
    // Item ids are the type plus 1. The row already has type 0, so id 1 changes nothing and only
    // ids 2 and 3 send a notice.
    for (int id = 1; id <= 3; ++id)
    {
        type.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (model.rows[0].type, id - 1);
    }
    EXPECT_EQ (type.getItemText (0), "SPEAKER");
    EXPECT_EQ (type.getItemText (2), "DIRECT");
    // Two from the channel, three from the coordinates, one from the name, two from the gain and
    // two from the type.
    EXPECT_EQ (panel.changes, 10) << "one notice per change; a refused keystroke and an unchanged type give none";
}

TEST_F (Speaker_table, every_cell_has_its_tooltip)
{
    show ({row_of (speaker ("A", 0, 0.0, 0.0, 0.0))});
    const char* expected[] = {"the output channel to use",
                              "the name of the speaker",
                              "set type of the speaker",
                              "left/right of the speaker from the center of the arrangement in meters",
                              "back/front of the speaker from the center of the arrangement in meters",
                              "bottom/top of the speaker from the center of the arrangement in meters",
                              "gain to apply to all output of this speaker",
                              "delete this speaker"};
    for (int column = 1; column <= 8; ++column)
    {
        // The cells are of different classes, so they are reached through the tooltip interface
        // they share.
        auto* tip = dynamic_cast<juce::SettableTooltipClient*> (table.getCellComponent (column, 0));
        ASSERT_NE (tip, nullptr) << column;
        EXPECT_EQ (tip->getTooltip(), expected[column - 1]);
    }
}

TEST_F (Speaker_table, sorting_orders_rows_by_the_shown_value_keeps_equal_keys_and_tells_nobody)
{
    show ({row_of (speaker ("b", 2, 1.0, 0.5, -1.0, 0.5), 1),
           row_of (speaker ("a", 0, -1.0, 0.5, 2.0, 1.0), 0),
           row_of (speaker ("ab", 1, 0.0, 0.0, 0.0, 2.0), 2),
           row_of (speaker ("c", 0, 3.0, 2.0, 1.0, 1.0), 0)});
    struct Case
    {
        int column;
        bool forwards;
        std::vector<std::string> names;
    };
    // Rows with equal keys keep their earlier order in both directions: a and c share channel 0
    // and stay a, c either way. Column 5 sorts by -z, so a with z = 2 comes first going up.
    const Case cases[] = {
        {1, true, {"a", "c", "ab", "b"}},
        {1, false, {"b", "ab", "a", "c"}},
        {2, true, {"a", "ab", "b", "c"}},
        {2, false, {"c", "b", "ab", "a"}},
        {3, true, {"a", "c", "b", "ab"}},
        {3, false, {"ab", "b", "a", "c"}},
        {4, true, {"a", "ab", "b", "c"}},
        {4, false, {"c", "b", "ab", "a"}},
        {5, true, {"a", "c", "ab", "b"}},
        {5, false, {"b", "ab", "c", "a"}},
        {6, true, {"ab", "b", "a", "c"}},
        {6, false, {"c", "b", "a", "ab"}},
        {7, true, {"b", "a", "c", "ab"}},
        {7, false, {"ab", "a", "c", "b"}},
    };
    const auto original = model.rows;
    for (const auto& c : cases)
    {
        // Each case starts from the same order, because ties are settled by it.
        model.rows = original;
        // The header sends a notice only if the column or the direction differs from before, which
        // holds for each case here. The notice is asynchronous, hence the pump.
        table.getHeader().setSortColumnId (c.column, c.forwards);
        pump (10);
        std::vector<std::string> names;
        for (const auto& row : model.rows)
            names.push_back (row.name);
        EXPECT_EQ (names, c.names) << c.column << (c.forwards ? " up" : " down");
        EXPECT_EQ (cell<Model::NameEdit> (2, 0).getText(), juce::String (c.names[0]));
    }
    // Sorting rearranges the rows without changing the setup, so the page is not told.
    EXPECT_EQ (panel.changes, 0);
}

TEST_F (Speaker_table, deleting_one_of_two_identical_rows_leaves_the_other)
{
    const auto twin = speaker ("Twin", 3, 1.0, 1.0, 1.0);
    show ({row_of (speaker ("A", 0, 0.0, 0.0, 0.0)), row_of (twin), row_of (twin)});
    // Tells the twins apart for the test; the model still takes them as equal, as warnings do not
    // count in the comparison.
    model.rows[2].warnings = "kept";
    // The click is on the last row, yet the first row equal to it is removed, so the marked twin
    // moves up to index 1.
    cell<Model::DeleteButton> (8, 2).triggerClick();
    pump (20);
    ASSERT_EQ (model.rows.size(), 2u);
    EXPECT_EQ (model.rows[1].name, "Twin");
    EXPECT_EQ (model.rows[1].warnings, "kept") << "the first equal row went";
    EXPECT_EQ (panel.changes, 1);
    EXPECT_EQ (table.getNumRows(), 2);
    // The refresh has also taken away the cells of the row that is no longer there.
    EXPECT_EQ (table.getCellComponent (8, 2), nullptr);
}

TEST_F (Speaker_table, an_editor_whose_row_is_gone_writes_nothing)
{
    show ({row_of (speaker ("A", 0, 0.0, 0.0, 0.0)), row_of (speaker ("B", 1, 0.0, 0.0, 0.0))});
    // The editors are fetched while row 1 exists and kept across the change, which leaves them
    // pointing past the end of the list.
    auto& channel = cell<Model::ChannelEdit> (1, 1);
    auto& x = cell<Model::CoordEdit> (4, 1);
    auto& name = cell<Model::NameEdit> (2, 1);
    auto& type = cell<Model::TypeEdit> (3, 1);
    auto& gain = cell<Model::DecibelEdit> (7, 1);
    auto& remove = cell<Model::DeleteButton> (8, 1);
    // Replaced by one row before the table was refreshed.
    model.rows = {row_of (speaker ("C", 7, 0.0, 0.0, 0.0))};
    // Assigning one row keeps the vector's room for two. Asking it to shrink lets the old second
    // row's memory go as well, so a late write would not land in storage the vector still holds.
    model.rows.shrink_to_fit();
    // Keystrokes that arrive before the table refreshes (which deletes the cells of a row that
    // is gone): each editor is told of its change at once.
    channel.setText ("5", false);
    channel.textEditorTextChanged (channel);
    x.setText ("3", false);
    x.textEditorTextChanged (x);
    name.setText ("Z", false);
    name.textEditorTextChanged (name);
    type.setSelectedId (3, juce::sendNotificationSync);
    gain.setValue (3.0, juce::sendNotificationSync);
    // Leaving the cell normally formats the row's value, so this path has to cope with a lost row
    // too.
    x.textEditorFocusLost (x);
    EXPECT_EQ (panel.changes, 0);
    remove.triggerClick();
    pump (20);
    ASSERT_EQ (model.rows.size(), 1u);
    // C still has its own values, so no edit meant for row 1 was passed on to the row that
    // remains.
    EXPECT_EQ (model.rows[0].name, "C");
    EXPECT_EQ (model.rows[0].output_channel, 7);
    EXPECT_EQ (model.rows[0].position.x, 0.0);
    EXPECT_EQ (model.rows[0].type, 0);
}

TEST_F (Speaker_table, errors_tint_rows_red_over_warnings_yellow_and_selection_shows_nothing)
{
    show ({row_of (speaker ("A", 0, 0.0, 0.0, 0.0)), row_of (speaker ("B", 1, 0.0, 0.0, 0.0))});
    model.rows[0].errors = "ERROR";
    model.rows[0].warnings = "WARNING";
    model.rows[1].warnings = "WARNING";
    // Paints one row on a small cleared image and returns its middle pixel, clear of anything
    // drawn along the edges.
    auto paint_row = [&] (int row, bool selected)
    {
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        model.paintRowBackground (g, row, 10, 10, selected);
        return image.getPixelAt (5, 5);
    };
    // Row 0 has both an error and a warning, and only the red is laid over its base colour. The
    // tints have alpha 0x40, about a quarter, and the base colour differs between rows 0 and 1.
    EXPECT_TRUE (sameColour (paint_row (0, false),
                             juce::Colour (0xff252525).overlaidWith (juce::Colour (0x40ff0000)).getARGB()));
    EXPECT_TRUE (sameColour (paint_row (1, false),
                             juce::Colour (0xff303030).overlaidWith (juce::Colour (0x40ffff00)).getARGB()));
    EXPECT_EQ (paint_row (0, true), paint_row (0, false));
    model.rows[1].warnings.clear();
    // With its warning gone, the selected row shows its bare base colour.
    EXPECT_TRUE (sameColour (paint_row (1, true), 0xff303030));
}
