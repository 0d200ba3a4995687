/*
 * Tests a TransformEditor through its public calls: nine floats go in with setTransform, appear as
 * text in cells numbered like the parameters, and come back through getTransform. The helpers
 * read, show and type each wrap one of these routes, and only type behaves like a user's edit that
 * listeners hear about. The tests cover how numbers become text, how text becomes numbers again,
 * and what happens to a cell whose in-place editor is open. Counting_listener covers the
 * notifications, including a callback that destroys the editor.
 */
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Log_capture.h"
#include "orvn_scene_view/TransformEditor.h"

namespace transform_editor_test
{
using Values = std::array<float, 9>;

// The array index equals the cell index, so v[4] is the value behind cell (4).
Values read (const TransformEditor& editor)
{
    Values v{};
    editor.getTransform (v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    return v;
}

void show (TransformEditor& editor, const Values& v)
{
    editor.setTransform (v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

std::vector<std::string> texts (TransformEditor& editor)
{
    std::vector<std::string> result;
    for (int i = 0; i < 9; ++i)
        result.push_back (editor.cell (i).getText().toStdString());
    return result;
}

// Commits a typed text as the label does when its editor closes.
void type (TransformEditor& editor, int cell, const juce::String& text)
{
    // The synchronous notification reaches the listeners before setText returns, so a test can
    // check the count on its next line without running a message loop.
    editor.cell (cell).setText (text, juce::sendNotificationSync);
}

struct Counting_listener : TransformEditor::Listener
{
    void transformChanged (TransformEditor*) override
    {
        // Counted before on_change runs, because that callback may destroy the editor.
        ++calls;
        if (on_change)
            on_change();
    }
    int calls = 0;
    std::function<void()> on_change;
};

TEST (Unit, a_new_editor_shows_the_identity_with_plus_signs_and_reads_it_back)
{
    TransformEditor editor;
    EXPECT_EQ (editor.getWidth(), 290);
    EXPECT_EQ (editor.getHeight(), 180);
    // The plus signs belong to the starting texts: after setTransform the same 1 shows as "1.00".
    EXPECT_EQ (
        texts (editor),
        (std::vector<std::string>{"+1.00", "+1.00", "+1.00", "+0.00", "+0.00", "+0.00", "+0.00", "+0.00", "+0.00"}));
    EXPECT_EQ (read (editor), (Values{1, 1, 1, 0, 0, 0, 0, 0, 0}));
    // MOVE is the top row, SCALE the bottom one.
    EXPECT_EQ (editor.cell (6).getBounds(), juce::Rectangle<int> (100, 50, 50, 30));
    // Index 2 closes the bottom row and index 6 opens the top one, so the numbering climbs from
    // the bottom row upwards.
    EXPECT_EQ (editor.cell (2).getBounds(), juce::Rectangle<int> (220, 130, 50, 30));
}

TEST (Unit, values_show_with_two_decimals_and_no_negative_zero)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // The sign depends on the rounded number: -0.001 rounds to zero and loses its minus, while
    // -0.006 rounds to -0.01 and keeps it.
    const Case cases[] = {
        {1.0f, "1.00"}, {-0.001f, "0.00"}, {-0.0f, "0.00"}, {-0.006f, "-0.01"}, {-12.5f, "-12.50"}, {2.5f, "2.50"}};
    TransformEditor editor;
    for (const auto& c : cases)
    {
        show (editor, {c.value, 1, 1, 0, 0, 0, 0, 0, c.value});
        EXPECT_EQ (editor.cell (0).getText(), c.text) << c.value;
        EXPECT_EQ (editor.cell (8).getText(), c.text) << c.value;
    }
}

TEST (Unit, cells_read_their_leading_number_and_a_non_finite_one_keeps_the_previous_value)
{
    struct Case
    {
        const char* text;
        float value;
    };
    // 1e999 is too large even for a double; 1e39 fits a double but exceeds the float maximum of
    // about 3.4e38, so both count as non-finite.
    const Case cases[] = {{"12abc", 12.0f},
                          {"1e2", 100.0f},
                          {"+2.5", 2.5f},
                          {"  -3", -3.0f},
                          {"abc", 0.0f},
                          {"", 0.0f},
                          {"nan", 7.0f},
                          {"-inf", 7.0f},
                          {"1e999", 7.0f},
                          {"1e39", 7.0f},
                          // Overflows the framework's number reader, which reads 0.1.
                          {"1e-4294967297", 0.0f}};
    for (const auto& c : cases)
    {
        TransformEditor editor;
        // The earlier value is 7 rather than 0, so that a kept value differs from text read as
        // zero.
        show (editor, {1, 1, 1, 0, 7, 0, 0, 0, 0});
        // Starts after show and before the text is set, so the count holds only what this case
        // printed.
        Stream_capture clog;
        editor.cell (4).setText (c.text, juce::dontSendNotification);
        EXPECT_EQ (read (editor)[4], c.value) << c.text;
        // Only the value falls back; the rejected text stays visible in the cell.
        EXPECT_EQ (editor.cell (4).getText(), c.text);
        // Each case that keeps the previous value (7) says so.
        EXPECT_EQ (clog.count_containing ("Warning: transform value"), c.value == 7.0f ? 1u : 0u) << c.text;
    }
}

TEST (Unit, set_transform_leaves_an_open_cell_alone_and_notifies_nobody)
{
    TransformEditor editor;
    // An in-place editor opens only on screen.
    editor.setVisible (true);
    editor.addToDesktop (0);
    Counting_listener listener;
    editor.addListener (&listener);
    type (editor, 4, "33");
    ASSERT_EQ (listener.calls, 1);
    editor.cell (4).showEditor();
    ASSERT_TRUE (editor.cell (4).isBeingEdited());
    editor.cell (4).getCurrentTextEditor()->setText ("4", false);

    // Three numbers compete for cell 4: 33 is committed, 4 is being typed and 90 is set here. The
    // committed 33 must win in both the text and the value.
    show (editor, {2, 2, 2, 0, 90, 0, 0, 0, 1});
    EXPECT_EQ (texts (editor),
               (std::vector<std::string>{"2.00", "2.00", "2.00", "0.00", "33", "0.00", "0.00", "0.00", "1.00"}));
    // What is being typed is not yet the cell's value.
    EXPECT_EQ (read (editor)[4], 33.0f);
    EXPECT_EQ (listener.calls, 1);
    // Passing true discards the typed "4" instead of committing it.
    editor.cell (4).hideEditor (true);
}

TEST (Unit, a_listener_added_twice_is_told_once_per_edit)
{
    TransformEditor editor;
    Counting_listener listener;
    editor.addListener (&listener);
    editor.addListener (&listener);
    type (editor, 0, "3");
    EXPECT_EQ (listener.calls, 1);
}

TEST (Unit, a_listener_deleting_the_editor_stops_the_others)
{
    auto editor = std::make_unique<TransformEditor>();
    Counting_listener first, second;
    editor->addListener (&first);
    editor->addListener (&second);
    // The last one added is told first.
    second.on_change = [&] { editor.reset(); };
    // The editor and its cell are destroyed while this setText call is still running, so the walk
    // over the listeners has to end there.
    type (*editor, 0, "3");
    EXPECT_EQ (second.calls, 1);
    EXPECT_EQ (first.calls, 0);
    EXPECT_EQ (editor, nullptr);
}
} // namespace transform_editor_test
