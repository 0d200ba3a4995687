/*
 * Drives a TrackInfoPanel against small WAV and FLAC files in a temporary folder, checking what it
 * shows, where a save puts the values and how it behaves during a write. A test picks a file with
 * setCurrentFile, edits rows found by their property id, then clicks SAVE by calling
 * buttonClicked. That call returns while the write is still under way, so tests pump the message
 * thread until a condition holds. The panel works on the fixture's exitBlocker and alerts, and a
 * writer can outlive its panel, so a test must not end before a held writer has finished.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "UI/Player/TrackInfoPanel.h"
#include "common/Recorded_alerts.h"
#include "player/Audio_files.h"
#include "ui/Message_loop.h"

namespace
{
// Captions by row index, the same index that getRowLabels and getValueLabels use. Comment at index
// 2 is the row the layout test expects to be tall and multi-line.
const char* const row_order[] = {"Artist:",
                                 "Title:",
                                 "Comment:",
                                 "Copyright:",
                                 "Produced By:",
                                 "Production Studio:",
                                 "Engineer:",
                                 "Technician:",
                                 "URL:"};

// Pumps the message thread until the condition holds or a generous time has passed.
bool wait_until (const std::function<bool()>& condition)
{
    const auto give_up = juce::Time::getMillisecondCounter() + 20000;
    while (!condition() && juce::Time::getMillisecondCounter() < give_up)
        orvn_test::pump (10);
    // Asks once more, so a condition that came true during the last pump counts even if the time
    // has run out.
    return condition();
}

// Each test declares its panel as a local, so the panel is gone before the members it refers to
// and before TearDown deletes the files.
class TrackInfoPanel_test : public ::testing::Test
{
protected:
    // TemporaryFile only chooses an unused path, so the directory has to be made before files can
    // go in it.
    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File wav (const juce::String& name = "song.wav", const juce::StringPairArray& metadata = {}) const
    {
        juce::WavAudioFormat format;
        const auto file = folder.getFile().getChildFile (name);
        // EXPECT rather than ASSERT, because a gtest ASSERT needs a function that returns void.
        EXPECT_TRUE (orvn_test::write_audio_file (format, file, 48000.0, 2, 16, 480, metadata));
        return file;
    }

    juce::File flac (const juce::String& name) const
    {
        juce::FlacAudioFormat format;
        const auto file = folder.getFile().getChildFile (name);
        EXPECT_TRUE (orvn_test::write_audio_file (format, file, 44100.0, 2, 16, 441));
        return file;
    }

    // Finds a row by component name, which holds the property id such as INAM, not the caption. An
    // unknown id throws, which gtest reports as a failure of the test.
    static TrackInfoPanel::ValueLabel& value (TrackInfoPanel& panel, const juce::String& id)
    {
        for (auto* label : panel.getValueLabels())
            if (label->getName() == id)
                return *label;
        throw std::runtime_error ("no row " + id.toStdString());
    }

    // Waits for isWriting to turn false, not for exitBlocker to reach 0: the blocker is released
    // earlier, while the panel still shows that it is busy.
    void save (TrackInfoPanel& panel)
    {
        panel.buttonClicked (&panel.getSaveButton());
        ASSERT_TRUE (wait_until ([&] { return !panel.isWriting(); }));
    }

    juce::TemporaryFile folder;
    // Stands at 1 while a write is running and returns to 0 when it ends, even if the panel has
    // been destroyed by then.
    std::atomic<int> exitBlocker{0};
    Recorded_alerts alerts;
};

TEST_F (TrackInfoPanel_test, a_wav_without_info_shows_nine_empty_rows_in_order)
{
    TrackInfoPanel panel (exitBlocker, alerts);
    // Tall enough for the comment's six lines and the margin under SAVE.
    panel.setSize (300, 700);
    panel.setCurrentFile (wav());
    ASSERT_EQ (panel.getRowLabels().size(), 9);
    ASSERT_EQ (panel.getValueLabels().size(), 9);
    // Walks down the rows: a 20 px caption, the value under it, then a 4 px gap. Captions start at
    // 50, 94 and 138; the 120 px comment value runs from 158 to 278, so the fourth caption starts
    // at 282.
    int y = 50;
    for (int i = 0; i < 9; ++i)
    {
        const auto* row = panel.getRowLabels()[i];
        const auto* value = panel.getValueLabels()[i];
        EXPECT_EQ (row->getText(), row_order[i]);
        EXPECT_EQ (value->getText(), "");
        EXPECT_EQ (value->getMaxLength(), 256);
        EXPECT_EQ (value->isMultiLine(), i == 2);
        EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (50, y, 200, 20));
        EXPECT_EQ (value->getBounds(), juce::Rectangle<int> (50, y + 20, 200, i == 2 ? 120 : 20));
        y += 20 + value->getHeight() + 4;
    }
    EXPECT_TRUE (panel.getSaveButton().isEnabled());

    // A folder is no file to save to, so selecting one must switch SAVE off again after the WAV
    // had switched it on.
    panel.setCurrentFile (folder.getFile());
    EXPECT_FALSE (panel.getSaveButton().isEnabled());
}

TEST_F (TrackInfoPanel_test, only_the_comment_takes_line_breaks_and_no_field_more_than_256_characters)
{
    juce::Component window;
    TrackInfoPanel panel (exitBlocker, alerts);
    window.addAndMakeVisible (panel);
    panel.setCurrentFile (wav());
    for (const auto* id : {"ICMT", "INAM"})
    {
        auto& label = value (panel, id);
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr) << id;
        EXPECT_EQ (editor->isMultiLine(), juce::String (id) == "ICMT");
        EXPECT_EQ (editor->getReturnKeyStartsNewLine(), juce::String (id) == "ICMT");
        // 300 characters go in at once, as a paste would, and the editor must cut them to 256 by
        // itself.
        editor->insertTextAtCaret (juce::String::repeatedString ("x", 300));
        EXPECT_EQ (editor->getText().length(), 256);
        // False means the edit is not discarded, so the text moves from the editor to the label
        // and on into the panel's metadata.
        label.hideEditor (false);
        EXPECT_EQ (panel.getMetadata().getChildWithProperty ("name", id)["value"].toString().length(), 256);
    }
}

TEST_F (TrackInfoPanel_test, a_saved_title_is_stored_in_the_wav_and_shows_again)
{
    juce::StringPairArray hidden;
    // GENR has no row in the panel. It must still be in the file after a save that changes the
    // title.
    hidden.set ("GENR", "Ambient");
    const auto file = wav ("song.wav", hidden);
    TrackInfoPanel panel (exitBlocker, alerts);
    panel.setCurrentFile (file);
    // The notification tells the label's listeners about the change, as a typed edit would.
    value (panel, "INAM").setText ("Night Drive", juce::sendNotification);

    save (panel);
    EXPECT_TRUE (panel.isEnabled());
    EXPECT_EQ (exitBlocker.load(), 0);
    EXPECT_TRUE (alerts.warnings.empty());
    const auto stored = zk::read_track_metadata (file);
    EXPECT_EQ (stored.getChildWithProperty ("name", "INAM")["value"].toString(), "Night Drive");
    EXPECT_EQ (stored.getChildWithProperty ("name", "GENR")["value"].toString(), "Ambient");
    EXPECT_EQ (value (panel, "INAM").getText(), "Night Drive");
    // The WAV took the values itself, so no side file may be left next to it.
    EXPECT_FALSE (zk::metadata_side_file (file).exists());
}

TEST_F (TrackInfoPanel_test, a_flac_saves_to_its_side_file_and_another_flac_shows_empty_fields)
{
    const auto song = flac ("song.flac");
    const auto other = flac ("other.flac");
    TrackInfoPanel panel (exitBlocker, alerts);
    panel.setCurrentFile (song);
    value (panel, "IART").setText ("Someone", juce::sendNotification);
    save (panel);
    EXPECT_TRUE (folder.getFile().getChildFile ("song.flac.info").existsAsFile());
    EXPECT_TRUE (alerts.warnings.empty());

    // Rows must be cleared for a file without a side file, not keep the artist of the previous
    // one. Going back to the first file then shows that its value was stored.
    panel.setCurrentFile (other);
    EXPECT_EQ (value (panel, "IART").getText(), "");
    panel.setCurrentFile (song);
    EXPECT_EQ (value (panel, "IART").getText(), "Someone");
}

TEST_F (TrackInfoPanel_test, a_side_file_with_another_root_shows_its_property_children)
{
    // No save happens here, so this checks reading alone: the root's name does not matter, a
    // Property child counts, and a child with another tag is ignored even though it has a name and
    // a value.
    const auto song = flac ("song.flac");
    folder.getFile()
        .getChildFile ("song.flac.info")
        .replaceWithText ("<Other><Property name=\"INAM\" value=\"Kept\"/><Thing name=\"IART\" value=\"No\"/></Other>");
    TrackInfoPanel panel (exitBlocker, alerts);
    panel.setCurrentFile (song);
    EXPECT_EQ (value (panel, "INAM").getText(), "Kept");
    EXPECT_EQ (value (panel, "IART").getText(), "");
}

TEST_F (TrackInfoPanel_test, a_read_only_wav_tells_the_user_where_the_values_went)
{
    const auto file = wav();
    // With the WAV locked the values go to song.wav.info instead, and the one warning has to name
    // that file.
    file.setReadOnly (true);
    TrackInfoPanel panel (exitBlocker, alerts);
    panel.setCurrentFile (file);
    value (panel, "INAM").setText ("Title", juce::sendNotification);
    save (panel);
    ASSERT_EQ (alerts.warnings.size(), 1u);
    EXPECT_TRUE (alerts.warnings[0].second.contains ("song.wav.info")) << alerts.warnings[0].second;
    // A WAV shows its own chunks, so the reload shows the file's unchanged values.
    EXPECT_EQ (value (panel, "INAM").getText(), "");
}

// A writer the test releases when it wants.
struct Held_writer
{
    // Shared, because the writer may still be waiting after the panel is gone. The event is
    // manual-reset: once signalled it stays so, and a writer that reaches wait() late still
    // passes.
    std::shared_ptr<juce::WaitableEvent> release = std::make_shared<juce::WaitableEvent> (true);
    // Set just before the wait, so a test can tell that the write has really begun.
    std::shared_ptr<std::atomic<bool>> entered = std::make_shared<std::atomic<bool>> (false);

    TrackInfoPanel::Metadata_writer writer() const
    {
        // Copies both pointers and ignores its arguments: it returns a fixed result and leaves the
        // file untouched.
        return [release = release,
                entered = entered] (const juce::File&, const juce::StringPairArray&, const juce::ValueTree&)
        {
            *entered = true;
            release->wait();
            return zk::Metadata_write_result{false, true, {}};
        };
    }
};

TEST_F (TrackInfoPanel_test, quitting_is_blocked_and_other_rows_are_ignored_while_a_write_is_held)
{
    Held_writer held;
    const auto file = wav();
    const auto other = wav ("other.wav");
    TrackInfoPanel panel (exitBlocker, alerts, held.writer());
    panel.setCurrentFile (file);
    panel.buttonClicked (&panel.getSaveButton());
    // Without this wait the checks below could run before the writer has started.
    ASSERT_TRUE (wait_until ([&] { return held.entered->load(); }));

    EXPECT_EQ (exitBlocker.load(), 1);
    EXPECT_FALSE (panel.isEnabled());
    // Ignored during a write: the panel stays on the file being saved. The same call takes effect
    // once the write has ended.
    panel.setCurrentFile (other);
    EXPECT_EQ (panel.getCurrentFile(), file);

    held.release->signal();
    ASSERT_TRUE (wait_until ([&] { return !panel.isWriting(); }));
    EXPECT_EQ (exitBlocker.load(), 0);
    EXPECT_TRUE (panel.isEnabled());
    panel.setCurrentFile (other);
    EXPECT_EQ (panel.getCurrentFile(), other);
}

TEST_F (TrackInfoPanel_test, a_quick_save_keeps_the_panel_busy_for_the_minimum_time_without_blocking_the_message_thread)
{
    const auto file = wav();
    TrackInfoPanel panel (exitBlocker, alerts);
    panel.setCurrentFile (file);
    // Taken before the click, so the measured span covers the whole busy period.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    panel.buttonClicked (&panel.getSaveButton());
    // The write reports back while the panel still shows it is busy.
    ASSERT_TRUE (wait_until ([&] { return exitBlocker.load() == 0; }));
    // The blocker is already 0 here, so what remains is the panel's own minimum time. Pumping gets
    // through it only if the message thread is not blocked.
    ASSERT_TRUE (wait_until ([&] { return !panel.isWriting(); }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, TrackInfoPanel::minimumBusyMs - 1.0);
    EXPECT_TRUE (panel.isEnabled());
}

TEST_F (TrackInfoPanel_test, a_panel_destroyed_during_a_write_returns_and_the_writer_ends_alone)
{
    Held_writer held;
    auto panel = std::make_unique<TrackInfoPanel> (exitBlocker, alerts, held.writer());
    panel->setCurrentFile (wav());
    panel->buttonClicked (&panel->getSaveButton());
    ASSERT_TRUE (wait_until ([&] { return held.entered->load(); }));

    // The writer is still held at this point, so a destructor that waited for it would never
    // return.
    panel.reset();
    // The write outlives the panel, so quitting must stay blocked until the writer itself ends.
    EXPECT_EQ (exitBlocker.load(), 1);
    held.release->signal();
    ASSERT_TRUE (wait_until ([&] { return exitBlocker.load() == 0; }));
    // Lets the writer's own deletion run.
    orvn_test::pump (200);
}
} // namespace
