/*
 * Drives the cell editors of a page on the screen while they hold the keyboard focus, through
 * table refreshes, row changes and teardown. A test focuses a cell, sends characters to whichever
 * component has the focus at that moment, and reads the outcome from the model's rows, the status
 * label and the APPLY button. Much of the table's work is done on the message loop, so the helpers
 * pump it after a focus change or a key.
 */
#include "common/Window_click.h"
#include "setup/Setup_page_fixture.h"

using namespace setup_test;
using orvn_test::pump;
using Model = SpeakerTableListBoxModel;

namespace
{
// The page on the screen, so its cell editors can hold the keyboard focus.
class Setup_table_focus : public Setup_page
{
protected:
    // The editor in the cell, focused, with the caret at the end.
    juce::TextEditor& focus (SetupComponent& panel, int column, int row)
    {
        auto* editor = dynamic_cast<juce::TextEditor*> (panel.getSpeakerTable().getCellComponent (column, row));
        // A helper that returns a reference cannot use ASSERT, so a missing editor ends the test
        // by an exception.
        if (editor == nullptr)
            throw std::runtime_error ("no text editor in the cell");
        editor->grabKeyboardFocus();
        editor->moveCaretToEnd();
        pump (20);
        return *editor;
    }

    // A keystroke to whatever holds the focus now.
    static void key (juce::juce_wchar character)
    {
        const auto press = character == '\b' ? juce::KeyPress (juce::KeyPress::backspaceKey)
                                             : juce::KeyPress (character, {}, character);
        // Looked up for each key, since a refresh may have put another editor in the cell. With no
        // text editor in focus the key is dropped.
        if (auto* focused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()))
            focused->keyPressed (press);
        pump (30);
    }
};
} // namespace

TEST_F (Setup_table_focus, a_changed_report_refreshes_the_table_and_keeps_the_focus_and_caret_in_the_cell)
{
    auto& panel = show_page (four_speakers());
    auto& name = focus (panel, 2, 1);
    ASSERT_TRUE (name.hasKeyboardFocus (true));
    key ('x');
    EXPECT_EQ (panel.getTableModel().rows[1].name, "FRx");

    // Channel 1 for the second row: shared with the first, so the report changes.
    auto& channel = focus (panel, 1, 1);
    // Emptied without a change notice, so the '1' that follows is what the model hears of.
    channel.setText ("", false);
    key ('1');
    EXPECT_EQ (panel.getTableModel().rows[1].output_channel, 0);
    EXPECT_FALSE (panel.getApplyButton().isEnabled());
    EXPECT_EQ (panel.getStatusLabel().findColour (juce::Label::outlineColourId), juce::Colour (0xffe93356));
    auto* focused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (focused, nullptr);
    // The focus is compared with the cell as it is now, not with `channel`, so the check holds
    // whichever editor the refresh left there.
    EXPECT_EQ (focused, panel.getSpeakerTable().getCellComponent (1, 1));
    EXPECT_EQ (focused->getCaretPosition(), 1);
    // An emptied channel cell stores -1 and shows "0" at once; typing over it gives channel 2.
    key ('\b');
    EXPECT_EQ (panel.getTableModel().rows[1].output_channel, -1);
    focused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (focused, nullptr);
    EXPECT_EQ (focused->getText(), "0");
    // Selected so that '2' replaces the "0" instead of joining it. Index 1 is shared with no other
    // row, so APPLY comes back.
    focused->selectAll();
    key ('2');
    EXPECT_EQ (panel.getTableModel().rows[1].output_channel, 1);
    EXPECT_TRUE (panel.getApplyButton().isEnabled());
}

TEST_F (Setup_table_focus, a_key_after_a_delete_a_sort_or_new_rows_reaches_no_row_that_moved_or_went)
{
    struct Case
    {
        const char* what;
        std::function<void (SetupComponent&)> change;
    };
    // The focused row 3 is RR: it is deleted, moves to row 0 when names sort downwards (RR, RL,
    // FR, FL), or goes with the whole setup.
    const std::vector<Case> cases = {
        {"delete",
         [] (SetupComponent& panel)
         {
             panel.getSpeakerTable().getCellComponent (Model::deleteColumn, 3)->setVisible (true);
             dynamic_cast<juce::Button*> (panel.getSpeakerTable().getCellComponent (Model::deleteColumn, 3))
                 ->triggerClick();
         }},
        {"sort",
         [] (SetupComponent& panel)
         { panel.getSpeakerTable().getHeader().setSortColumnId (Model::nameColumn, false); }},
        {"new setup",
         [] (SetupComponent& panel) { panel.setSpeakerSetup (setup_of ({speaker ("Only", 0, 0.0, 1.0, 0.0)})); }},
        {"new", [] (SetupComponent& panel) { panel.getNewButton().triggerClick(); }},
    };
    for (const auto& c : cases)
    {
        auto& panel = show_page (four_speakers());
        focus (panel, Model::positionXColumn, 3);
        c.change (panel);
        // Button clicks and the header's sort notice arrive through the message loop, so the
        // change has happened only after this.
        pump (50);
        key ('5');
        key ('\b');
        for (const auto& row : panel.getTableModel().rows)
            EXPECT_TRUE (std::isfinite (row.position.x)) << c.what;
        // The setup keeps its speakers in three groups and the table in one list; the sum shows
        // that neither side lost or kept a row alone.
        EXPECT_EQ (panel.shown_setup().groups[0].speakers.size() + panel.shown_setup().groups[1].speakers.size() +
                       panel.shown_setup().groups[2].speakers.size(),
                   panel.getTableModel().rows.size())
            << c.what;
        // Leaves the screen while still alive; the next show_page destroys it when it assigns the
        // new page.
        panel.removeFromDesktop();
    }
}

TEST_F (Setup_table_focus, the_page_goes_cleanly_with_a_clicked_cell_in_focus_and_after_its_window_closed)
{
    const std::pair<const char*, bool> cases[] = {{"page goes", false}, {"window closes first", true}};
    for (const auto& [what, closeWindow] : cases)
    {
        SCOPED_TRACE (what);
        // The window holds the page as a child without owning it, so both are destroyed by hand
        // below.
        auto window = std::make_unique<juce::Component>();
        window->setSize (1480, 860);
        auto& panel = make_page();
        panel.setSpeakerSetup (four_speakers());
        panel.setBounds (window->getLocalBounds());
        window->addAndMakeVisible (panel);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
        auto& table = panel.getSpeakerTable();
        ASSERT_TRUE (
            orvn_test::click_into_focus ([&] { return table.getCellComponent (Model::nameColumn, 1); }, table));
        // Without a cell editor in focus the teardown below would prove nothing.
        ASSERT_NE (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()), nullptr);
        // The table's rows go after its own parts: the focused cell must not reach back into them.
        if (closeWindow)
            window->removeFromDesktop();
        page.reset();
        window.reset();
    }
}
