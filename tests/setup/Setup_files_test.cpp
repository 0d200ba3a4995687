/*
 * Drives the SAVE, SAVE AS, LOAD and APPLY buttons of the speaker page and checks what each leaves
 * behind: the setups recorded by the fake application, the bytes on disk and the settings file. A
 * test hands the fake chooser a path in its own temporary folder, clicks a button and pumps before
 * it looks, because triggerClick only posts the click. Expected setups are serialised with
 * model::to_string and read back with model::from_memory, so files are compared as setups or byte
 * for byte. The last two tests call the parsing functions directly, without a page.
 */
#include <sys/stat.h>

#include "UI/Setup/Speaker_setup_file.h"
#include "setup/Setup_page_fixture.h"

using namespace setup_test;
using orvn_test::pump;

namespace
{
// This is the alert's title and also the first line of its text, which goes on with a newline and
// "Error: ". The same holds for load_failed.
const juce::String save_failed = "Failed to save speaker setup";
const juce::String load_failed = "Failed to load speaker setup";

// Gives an empty string both for an empty file and for one that cannot be read, so a test that
// must tell them apart has to check that the file exists.
std::string bytes_of (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    if (block.getSize() == 0)
        return {};
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// The size is narrowed to 32 bits, which is ample for the small setups written here.
model::Speaker_setup decoded (const std::string& bytes)
{
    return model::from_memory<model::Speaker_setup> (reinterpret_cast<const uint8_t*> (bytes.data()),
                                                     static_cast<uint32_t> (bytes.size()));
}

// Each test gets a fixture object of its own, and with it a fresh folder that is deleted with all
// its contents at the end, so no file from one test can be seen by another.
class Setup_files : public Setup_page
{
protected:
    // The folder has to be made here because createTempFile only picks an unused name and creates
    // nothing.
    Setup_files() { folder.createDirectory(); }
    ~Setup_files() override { folder.deleteRecursively(); }

public:
    // Only builds the path. It is public because the case table below calls it through a
    // Setup_files reference, and inside a TEST_F, which is a derived class, protected access
    // through a base reference does not compile.
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // The settings file's bytes, after anything pending was written.
    std::string stored_settings()
    {
        // Without this flush the file could still hold the values from before the latest change.
        settings().saveIfNeeded();
        return bytes_of (settings().getFile());
    }

protected:
    juce::File folder = juce::File::createTempFile ("setup-files");
};
} // namespace

TEST_F (Setup_files, save_as_writes_the_applied_setup_adds_the_extension_and_makes_it_the_current_file)
{
    auto& panel = make_page();
    panel.setSpeakerSetup (four_speakers());
    // The name is given without its extension on purpose: "rig" must end up as
    // "rig.speaker_setup", with no plain "rig" beside it.
    chooser->next = file ("rig");
    panel.getSaveAsButton().triggerClick();
    pump (50);
    EXPECT_TRUE (chooser->for_saving);
    EXPECT_EQ (chooser->title, "Save Speaker Setup as ...");
    EXPECT_EQ (chooser->pattern, "*.speaker_setup");

    const auto saved = file ("rig.speaker_setup");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (file ("rig").exists());
    EXPECT_EQ (decoded (bytes_of (saved)), four_speakers());
    // Handing the panel a setup records nothing in the application, so this one entry comes from
    // SAVE AS, which applies the setup as well as writing it.
    ASSERT_EQ (application.applied.size(), 1u);
    EXPECT_EQ (panel.getCurrentFilePath(), saved.getFullPathName());
    EXPECT_TRUE (panel.getSaveButton().isEnabled());
    // Reloading drops the values in memory, so the checks below see what really reached the disk.
    settings().reload();
    EXPECT_EQ (settings().getValue ("last_opened_speaker_setup"), saved.getFullPathName());
    EXPECT_EQ (settings().getValue ("last_opened_directory"), folder.getFullPathName());
    // The settings keep the same serialised bytes as the file, but as text in the encoding of
    // juce::MemoryBlock, which puts the size in front and is not standard base64.
    const auto bytes = model::to_string (four_speakers());
    EXPECT_EQ (settings().getValue ("processor_state"),
               juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());

    // SAVE rewrites that file with the setup as now applied; the next LOAD starts in its folder.
    auto changed = four_speakers();
    // One changed name is enough to tell the rewritten file from the first one.
    changed.groups[0].speakers[0].name = "Front left";
    panel.setSpeakerSetup (changed);
    panel.getSaveButton().triggerClick();
    pump (50);
    EXPECT_EQ (decoded (bytes_of (saved)), changed);
    EXPECT_EQ (application.applied.size(), 2u);
    // With no file chosen the LOAD goes no further than the dialog, so only the start folder, the
    // title and the mode it was asked with are looked at.
    chooser->next = juce::File();
    panel.getLoadButton().triggerClick();
    pump (20);
    EXPECT_EQ (chooser->start.getFullPathName().toStdString(), folder.getFullPathName().toStdString());
    EXPECT_EQ (chooser->title.toStdString(), "Open Speaker Setup");
    EXPECT_FALSE (chooser->for_saving);
}

TEST_F (Setup_files, load_applies_a_valid_file_and_stores_it)
{
    auto& panel = make_page();
    const auto rig = file ("four.speaker_setup");
    // The file is written without the page, so this test does not depend on saving. The page is
    // given no setup either, so the four rows checked below can only come from the file.
    const auto bytes = model::to_string (four_speakers());
    ASSERT_TRUE (rig.replaceWithData (bytes.data(), bytes.size()));
    chooser->next = rig;
    panel.getLoadButton().triggerClick();
    pump (50);
    ASSERT_EQ (application.applied.size(), 1u);
    EXPECT_EQ (application.applied[0], four_speakers());
    EXPECT_EQ (panel.getTableModel().rows.size(), 4u);
    EXPECT_EQ (panel.getCurrentFilePath(), rig.getFullPathName());
    settings().reload();
    EXPECT_EQ (settings().getValue ("processor_state"),
               juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());
    EXPECT_EQ (settings().getValue ("last_opened_speaker_setup"), rig.getFullPathName());
}

TEST_F (Setup_files, a_file_that_cannot_be_read_or_decoded_changes_nothing_and_says_why)
{
    struct Case
    {
        const char* what;
        // Builds the file only when its case is run, in the folder of the running test that is
        // passed in.
        std::function<juce::File (Setup_files&)> make;
    };
    const std::vector<Case> cases = {
        {"missing", [] (Setup_files& t) { return t.file ("missing.speaker_setup"); }},
        {"a folder",
         [] (Setup_files& t)
         {
             auto made = t.file ("folder.speaker_setup");
             made.createDirectory();
             return made;
         }},
        {"malformed",
         [] (Setup_files& t)
         {
             auto made = t.file ("bad.speaker_setup");
             made.replaceWithText ("\x0f\x00\x01garbage that is no setup");
             return made;
         }},
        {"truncated",
         [] (Setup_files& t)
         {
             auto made = t.file ("short.speaker_setup");
             const auto bytes = model::to_string (four_speakers());
             // Half of a valid encoding starts out well and then runs out of bytes, unlike content
             // that is wrong from the start.
             made.replaceWithData (bytes.data(), bytes.size() / 2);
             return made;
         }},
        {"too large",
         [] (Setup_files& t)
         {
             auto made = t.file ("large.speaker_setup");
             // One byte over the limit is the smallest size that must be refused.
             const std::string bytes (max_speaker_setup_file_size + 1, '\0');
             made.replaceWithData (bytes.data(), bytes.size());
             return made;
         }},
    };
    // Stored before the page is made, so that the page starts with a current file. That file need
    // not exist: only its path is compared, to show that a failed LOAD does not replace it.
    settings().setValue ("last_opened_speaker_setup", file ("kept.speaker_setup").getFullPathName());
    auto& panel = make_page();
    panel.setSpeakerSetup (four_speakers());
    // Taken after the setup is shown and pending settings are written, so a later difference can
    // only come from a failed load.
    const auto before = stored_settings();
    for (const auto& c : cases)
    {
        chooser->next = c.make (*this);
        // Cleared for each case, so that exactly one warning has to come from this load.
        application.recorded.warnings.clear();
        panel.getLoadButton().triggerClick();
        pump (20);
        ASSERT_EQ (application.recorded.warnings.size(), 1u) << c.what;
        EXPECT_EQ (application.recorded.warnings[0].first, load_failed) << c.what;
        EXPECT_TRUE (application.recorded.warnings[0].second.startsWith (load_failed + "\nError: ")) << c.what;
        EXPECT_TRUE (application.applied.empty()) << c.what;
        EXPECT_EQ (panel.shown_setup(), four_speakers()) << c.what;
        EXPECT_EQ (panel.getCurrentFilePath(), file ("kept.speaker_setup").getFullPathName()) << c.what;
        // Comparing the whole file catches a change to any setting, not just to the ones named in
        // these tests.
        EXPECT_EQ (stored_settings(), before) << c.what;
    }
}

TEST_F (Setup_files, an_invalid_file_is_shown_with_its_report_but_neither_applied_nor_stored)
{
    auto& panel = make_page();
    panel.setSpeakerSetup (four_speakers());
    // The fallback "none" lets the comparison at the end work even if no state was ever stored.
    const auto before = settings().getValue ("processor_state", "none");
    auto shared = four_speakers();
    // Speaker 1 now shares channel 0 with speaker 0, and speaker 2 gets a channel out of range.
    // The bytes still decode, so the file passes parsing and fails only validation, and the report
    // must name both faults.
    shared.groups[0].speakers[1].output_channel = 0;
    shared.groups[0].speakers[2].output_channel = 100000;
    const auto bytes = model::to_string (shared);
    const auto bad = file ("shared.speaker_setup");
    ASSERT_TRUE (bad.replaceWithData (bytes.data(), bytes.size()));
    chooser->next = bad;
    panel.getLoadButton().triggerClick();
    pump (50);
    EXPECT_TRUE (application.applied.empty());
    EXPECT_EQ (panel.shown_setup(), shared);
    EXPECT_FALSE (panel.getApplyButton().isEnabled());
    EXPECT_TRUE (panel.getStatusLabel().getText().contains ("is using the same output channel as:"));
    EXPECT_TRUE (panel.getStatusLabel().getText().contains ("has no valid output channel (100000)"));
    settings().reload();
    EXPECT_EQ (settings().getValue ("processor_state", "none"), before);
}

// APPLY, SAVE AS and LOAD decide the method a setup plays with: a HEADPHONES choice on two
// speakers and a subwoofer is applied, stored and written as LOUDSPEAKERS, as the box showed
// it; a pair keeps HEADPHONES. The working setup then keeps that method through later edits.
TEST_F (Setup_files, apply_save_as_and_load_give_the_setup_the_method_the_box_shows)
{
    auto& panel = make_page();
    // A reference, so it follows the table as each action below replaces its rows.
    const auto& rows = panel.getTableModel().rows;
    // Both variants ask for HRTF. The subwoofer makes a third output on channel 2, which is what
    // should turn the method into BCAP.
    const auto pair = [] (bool with_a_subwoofer)
    {
        auto setup = setup_of ({speaker ("L", 0, -1.0, 0.0, 0.0), speaker ("R", 1, 1.0, 0.0, 0.0)});
        if (with_a_subwoofer)
            setup.groups[1].speakers = {speaker ("Sub", 2, 0.0, 0.0, 0.0)};
        setup.render_method = model::Render_method::HRTF;
        return setup;
    };
    const auto decoded_state = [&]
    {
        // Reads the stored state from disk, so that a value still only in memory does not count.
        settings().reload();
        juce::MemoryBlock block;
        block.fromBase64Encoding (settings().getValue ("processor_state"));
        return decoded (std::string (static_cast<const char*> (block.getData()), block.getSize()));
    };
    const auto saved = file ("rig.speaker_setup");
    struct Action
    {
        const char* what;
        std::function<void (const model::Speaker_setup&)> act;
    };
    const Action actions[] = {
        {"APPLY",
         [&] (const model::Speaker_setup& setup)
         {
             panel.setSpeakerSetup (setup);
             panel.getApplyButton().triggerClick();
         }},
        {"SAVE AS",
         [&] (const model::Speaker_setup& setup)
         {
             panel.setSpeakerSetup (setup);
             chooser->next = saved;
             panel.getSaveAsButton().triggerClick();
         }},
        {"LOAD",
         [&] (const model::Speaker_setup& setup)
         {
             const auto bytes = model::to_string (setup);
             const auto loaded = file ("loaded.speaker_setup");
             // A failed ASSERT leaves only this lambda. The wait for a new applied setup in the
             // loop then fails and ends the test.
             ASSERT_TRUE (loaded.replaceWithData (bytes.data(), bytes.size()));
             chooser->next = loaded;
             panel.getLoadButton().triggerClick();
         }},
    };
    for (const auto& action : actions)
        for (const bool with_a_subwoofer : {true, false})
        {
            SCOPED_TRACE (juce::String (action.what) + (with_a_subwoofer ? ", with a subwoofer" : ", a pair"));
            const auto played = with_a_subwoofer ? model::Render_method::BCAP : model::Render_method::HRTF;
            // The list keeps growing over the six turns of the loop, so each turn waits for it to
            // grow rather than for a fixed count.
            const auto applied_before = application.applied.size();
            // Removed before each turn, so that a file found afterwards was written by this
            // action. Only SAVE AS may write it.
            saved.deleteFile();
            action.act (pair (with_a_subwoofer));
            ASSERT_TRUE (orvn_test::pump_until ([&] { return application.applied.size() > applied_before; }));
            // The wait above ends as soon as the setup is applied; this leaves time for the
            // settings and the file to follow.
            pump (50);
            EXPECT_EQ (application.applied.back().render_method, played);
            EXPECT_EQ (decoded_state().render_method, played);
            if (saved.existsAsFile())
            {
                EXPECT_EQ (decoded (bytes_of (saved)).render_method, played);
            }
            EXPECT_EQ (saved.existsAsFile(), juce::String (action.what) == "SAVE AS");
            EXPECT_EQ (panel.shown_setup().render_method, played);
            EXPECT_EQ (panel.getRenderModeBox().getSelectedId(), with_a_subwoofer ? 1 : 2);

            if (!with_a_subwoofer)
                continue;
            // Three rows become two, a count that could play on headphones. The box must stay on
            // 1, because applying has already turned the working setup's method into BCAP.
            auto edited = rows;
            edited.pop_back();
            panel.getTableModel().rows = edited;
            // The rows were assigned directly, so the panel has to be told of the change by hand.
            panel.speakersChanged (nullptr);
            EXPECT_EQ (panel.getRenderModeBox().getSelectedId(), 1) << "decided when applied";
        }
}

TEST_F (Setup_files, a_save_that_cannot_be_written_says_so_and_keeps_the_old_file)
{
    auto& panel = make_page();
    panel.setSpeakerSetup (four_speakers());
    const auto target = file ("kept.speaker_setup");
    chooser->next = target;
    panel.getSaveAsButton().triggerClick();
    pump (20);
    // The first save must succeed without an alert, since the counts of 1 and 2 below include
    // every warning so far.
    ASSERT_TRUE (application.recorded.warnings.empty());
    const auto saved = bytes_of (target);

    // SAVE AS into a folder that does not exist: the alert, the current file unchanged.
    chooser->next = file ("no such folder").getChildFile ("rig.speaker_setup");
    panel.getSaveAsButton().triggerClick();
    pump (20);
    ASSERT_EQ (application.recorded.warnings.size(), 1u);
    EXPECT_EQ (application.recorded.warnings[0].first, save_failed);
    EXPECT_TRUE (application.recorded.warnings[0].second.startsWith (save_failed + "\nError: "));
    EXPECT_EQ (panel.getCurrentFilePath(), target.getFullPathName());
    settings().reload();
    EXPECT_EQ (settings().getValue ("last_opened_speaker_setup"), target.getFullPathName());

    // SAVE where the folder refuses new files: the old file stays whole.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    // Mode 0500 lets the folder be read and entered but refuses new, renamed or deleted entries.
    // The old file itself stays writable, so the expected failure shows that SAVE needs a new file
    // in the folder and does not write over the old one in place. Root ignores these bits, hence
    // the skip.
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0500), 0);
    auto changed = four_speakers();
    changed.groups[0].speakers[0].name = "changed";
    panel.setSpeakerSetup (changed);
    panel.getSaveButton().triggerClick();
    pump (20);
    // Restored before the assertions: a failing ASSERT leaves the test at once, and the destructor
    // could not empty a folder without write permission.
    chmod (folder.getFullPathName().toRawUTF8(), 0700);
    ASSERT_EQ (application.recorded.warnings.size(), 2u);
    EXPECT_EQ (application.recorded.warnings[1].first, save_failed);
    EXPECT_EQ (bytes_of (target), saved);
}

TEST_F (Setup_files, the_load_check_of_bytes_decodes_validates_and_refuses_broken_text)
{
    const auto good = model::to_string (four_speakers());
    const auto checked = check_speaker_setup_bytes (good.data(), good.size());
    // The result keeps two verdicts apart: contents holds the decoded setup or the reason for
    // failure, and validation says whether a decoded setup can be used.
    ASSERT_TRUE (checked.contents.setup.has_value());
    EXPECT_TRUE (checked.validation.valid);

    auto broken = four_speakers();
    // The bytes C0 80 are an overlong two-byte form of the zero character, which UTF-8 forbids.
    // All else in the setup is valid, so the refusal must come from the name.
    broken.groups[0].speakers[0].name = "\xc0\x80 overlong";
    const auto bad = model::to_string (broken);
    const auto refused = check_speaker_setup_bytes (bad.data(), bad.size());
    EXPECT_FALSE (refused.contents.setup.has_value());
    EXPECT_TRUE (refused.contents.failure.isNotEmpty());

    const auto empty = check_speaker_setup_bytes ("", 0);
    EXPECT_FALSE (empty.contents.setup.has_value()) << "not even a field stop";
}

TEST_F (Setup_files, a_file_of_more_speakers_than_a_setup_can_have_is_refused)
{
    auto crowd = setup_of ({});
    // The limit is 1024, so this makes the 1025 speakers that the message has to mention. They are
    // all in the third group, so the count cannot cover the first group alone.
    crowd.groups[2].speakers.resize (max_setup_file_speakers + 1);
    const auto bytes = model::to_string (crowd);
    const auto refused = parse_speaker_setup (bytes.data(), bytes.size());
    EXPECT_FALSE (refused.setup.has_value());
    EXPECT_TRUE (refused.failure.contains ("1025 speakers")) << refused.failure;
    // Exactly 1024 speakers must still parse, which pins the limit from both sides.
    crowd.groups[2].speakers.resize (max_setup_file_speakers);
    const auto most = model::to_string (crowd);
    EXPECT_TRUE (parse_speaker_setup (most.data(), most.size()).setup.has_value());
}
