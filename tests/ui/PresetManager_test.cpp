/*
 * Drives the preset bar and its name prompt on a temporary folder, with the owner, the alerts and
 * the file browser replaced by recorders that the tests read back. Files and flags go in before
 * make() builds the bar where they matter to its constructor, which may at once ask the owner to
 * save a default preset; tests that count saves therefore clear the record first. Listings of the
 * folder arrive asynchronously, so rescan() pumps the message loop until a new one is in and then
 * ticks the timer by hand. The prompt tests reach the prompt through its call-out box and pump
 * after each input.
 */
#include <memory>

#include <gtest/gtest.h>

#include "UI/Scene/PresetManager.h"
#include "UI/Scene/PresetNamePrompt.h"
#include "common/Log_capture.h"
#include "common/Recorded_alerts.h"
#include "ui/Message_loop.h"
#include "ui/Ui_fixture.h"

using namespace juce;

namespace
{
using orvn_test::pump;

// Stands in for the owner of the bar: it notes each call and answers as the test has set it up. By
// default a save also writes the file, so a DEFAULT asked for by make() is on disk and turns up in
// later listings.
struct Recorded_presets : PresetManagerListener
{
    // In call order. Tests clear them to count from a given point on.
    std::vector<std::pair<File, String>> loads, saves;
    bool writeFiles = true;
    // Presets whose load fails.
    StringArray broken;

    // The call is noted before the answer, so a refused load counts as an attempt as well.
    bool selectedPresetChanged (const File& file, const String& name) override
    {
        loads.emplace_back (file, name);
        return !broken.contains (name);
    }
    void savePreset (const File& file, const String& name) override
    {
        saves.emplace_back (file, name);
        if (writeFiles)
            file.replaceWithText ("saved " + name);
    }
};

// Owns the folder, the recorders and the bar under test. No bar exists until make() is called, so
// a test that skips it has a null manager.
class Preset_bar : public Themed_test
{
protected:
    // Names the folder without creating it, which leaves that to preset(), the test or the bar
    // itself.
    Preset_bar() { folder = root.getFile().getChildFile ("ScenePresets"); }
    ~Preset_bar() override
    {
        // The bar goes first, then the pump runs what it left in the message queue while the
        // recorders still exist, and the folder is deleted last. Recursion is needed because root
        // is used as a directory with files in it.
        manager.reset();
        pump();
        root.getFile().deleteRecursively();
    }

    // Builds the bar on the current content of the folder. The reveal callback captures the
    // fixture, so it reads revealFails at each click and a test may change the flag after this
    // call.
    PresetManager& make (const String& extension = ".ORVNScene")
    {
        manager = std::make_unique<PresetManager> (folder,
                                                   extension,
                                                   presets,
                                                   &alerts,
                                                   [this] (const File& file, std::function<void()> failed)
                                                   {
                                                       // Noted even when the reveal is about to fail;
                                                       // failed() then runs inside this call, so the alert
                                                       // needs no pumping.
                                                       revealed.push_back (file);
                                                       if (revealFails)
                                                           failed();
                                                   });
        return *manager;
    }

    // Puts a preset file in the folder, creating the folder when needed, so it works before and
    // after make(). An empty name gives a file called just ".ORVNScene". The content is the bare
    // name, unlike the "saved ..." text the recorder writes.
    File preset (const String& name, const String& extension = ".ORVNScene")
    {
        folder.createDirectory();
        auto file = folder.getChildFile (name + extension);
        file.replaceWithText (name);
        return file;
    }

    // Reads what the list shows, in its order, and not what is on disk; the two differ until a
    // rescan.
    StringArray listed() const
    {
        StringArray names;
        for (int i = 0; i < manager->presetComboBox->getNumItems(); ++i)
            names.add (manager->presetComboBox->getItemText (i));
        return names;
    }

    // A listing of the folder, and the asynchronous selection it may send.
    void rescan()
    {
        // The count is taken before the request, so a listing that finishes quickly still
        // registers as new.
        const auto before = manager->getListing().listings();
        manager->rescan();
        for (int i = 0; i < 6000 && manager->getListing().listings() == before; ++i)
            pump (5);
        // A failure here returns from rescan() alone; the calling test goes on and reports its own
        // failures after it.
        ASSERT_GT (manager->getListing().listings(), before);
        // Called by hand rather than waiting for the timer to fire. The pump after it delivers the
        // selection message, which could otherwise reach the owner in the middle of a later step.
        manager->timerCallback();
        pump();
    }

    // Just its unique path is used, as a directory. Files that must lie outside the preset folder
    // go directly into it.
    TemporaryFile root;
    File folder;
    Recorded_presets presets;
    std::vector<File> revealed;
    bool revealFails = false;
    Recorded_alerts alerts;
    std::unique_ptr<PresetManager> manager;
};

// One row: what lies in the folder before the bar is built, and how many saves the bar must then
// ask for. With 1, the file and the name asked for are checked too.
struct Default_case
{
    const char* name;
    const char* extension;
    const char* inTheFolder; // a file, or a folder when it ends in "/"
    int asked;
};

// googletest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo (const Default_case& c, std::ostream* os)
{
    *os << c.name;
}

class Preset_bar_default : public Preset_bar, public ::testing::WithParamInterface<Default_case>
{
};

TEST_P (Preset_bar_default, asks_its_owner_for_a_missing_default_preset_except_for_playlists)
{
    const auto& c = GetParam();
    folder.createDirectory();
    // "DEFAULT.ORVNScene/" becomes a folder of that name, which does not count as the preset, so
    // one save is still asked for. An empty entry leaves the folder empty.
    const String entry (c.inTheFolder);
    if (entry.endsWith ("/"))
        folder.getChildFile (entry.dropLastCharacters (1)).createDirectory();
    else if (entry.isNotEmpty())
        folder.getChildFile (entry).replaceWithText ("kept");

    // The save is recorded but nothing is written, so the folder keeps exactly what the row put
    // there.
    presets.writeFiles = false;
    make (c.extension);

    // Checked with no pump in between: the request has to come from within the constructor.
    ASSERT_EQ ((int)presets.saves.size(), c.asked);
    if (c.asked == 1)
    {
        EXPECT_EQ (presets.saves[0].first, folder.getChildFile (String ("DEFAULT") + c.extension));
        EXPECT_EQ (presets.saves[0].second, "DEFAULT");
    }
}

// The lambda makes each name part of the test's name, so the names must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Extensions,
    Preset_bar_default,
    ::testing::Values (Default_case{"scene_empty_folder", ".ORVNScene", "", 1},
                       Default_case{"scene_beside_a_folder_named_default", ".ORVNScene", "DEFAULT.ORVNScene/", 1},
                       Default_case{"scene_with_default", ".ORVNScene", "DEFAULT.ORVNScene", 0},
                       Default_case{"eq_default_of_another_kind", ".ORVNEQ", "DEFAULT.ORVNScene", 1},
                       Default_case{"playlist_empty_folder", ".ORVNPlaylist", "", 0}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Preset_bar, creates_its_folder_and_lays_out_list_over_buttons_or_buttons_alone_when_one_row_high)
{
    auto& bar = make();
    EXPECT_TRUE (folder.isDirectory());
    // The default height is two rows of 50 with a gap of 5, 105 in all. The buttons share the
    // width with a gap of 6: (200 - 6) / 2 = 97, and the second starts at 97 + 6 = 103.
    EXPECT_EQ (bar.getBounds(), Rectangle<int> (0, 0, 200, 105));
    EXPECT_EQ (bar.presetComboBox->getBounds(), Rectangle<int> (0, 0, 200, 50));
    EXPECT_EQ (bar.saveButton->getBounds(), Rectangle<int> (0, 55, 97, 50));
    EXPECT_EQ (bar.manageButton->getBounds(), Rectangle<int> (103, 55, 97, 50));
    EXPECT_EQ (bar.saveButton->getButtonText(), "SAVE");
    EXPECT_EQ (bar.manageButton->getButtonText(), "MANAGE");
    EXPECT_EQ (bar.presetComboBox->getTextWhenNothingSelected(), "LOAD PRESET");
    EXPECT_EQ (bar.presetComboBox->getTextWhenNoChoicesAvailable(), "(no choices)");

    // With room for a single row the buttons move up to y = 0, each 200 wide, and the 50 left over
    // becomes the gap: 200 + 50 + 200 = 450.
    bar.setSize (450, 50);
    EXPECT_EQ (bar.saveButton->getBounds(), Rectangle<int> (0, 0, 200, 50));
    EXPECT_EQ (bar.manageButton->getBounds(), Rectangle<int> (250, 0, 200, 50));
    EXPECT_LE (bar.presetComboBox->getBottom(), 0) << "the list lies above the bar, out of sight";
}

TEST_F (Preset_bar, a_stored_preset_loads_once_when_selected_and_the_rescans_only_show_it)
{
    const auto show = preset ("Show");
    make();
    // Nothing has been rescanned yet, so the name is resolved against the folder and loaded within
    // this call, not through an entry of the list.
    manager->setSelectedPreset ("Show");
    ASSERT_EQ (presets.loads.size(), 1u);
    EXPECT_EQ (presets.loads[0].first, show);
    EXPECT_EQ (presets.loads[0].second, "Show");

    rescan();
    EXPECT_EQ (presets.loads.size(), 1u) << "the first rescan selects the entry silently";
    EXPECT_EQ (manager->presetComboBox->getText(), "Show");

    // The entry is already selected by now, so this covers the other path: a listing that finds
    // its selection unchanged.
    rescan();
    EXPECT_EQ (presets.loads.size(), 1u);
}

// Chooses an entry in the list's menu as the keys do: down to it, then Return.
void pick_in_menu (PresetManager& bar, const String& name)
{
    auto& box = *bar.presetComboBox;
    // Gives -1 when the name is not listed, which the assertion below turns into a failure before
    // any menu opens.
    const int index = [&]
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == name)
                return i;
        return -1;
    }();
    ASSERT_GE (index, 0) << name;
    box.showPopup();
    // The menu opens from the message loop, as late as a busy machine makes it.
    auto& modal = *ModalComponentManager::getInstance();
    ASSERT_TRUE (orvn_test::pump_until ([&] { return modal.getModalComponent (0) != nullptr; })) << "no menu open";
    // Not touched after Return is sent, since choosing an entry closes the menu and may delete it.
    auto* menu = modal.getModalComponent (0);
    // Sends index + 1 presses: entry 0 takes one, entry 2 takes three.
    for (int i = 0; i <= index; ++i)
        menu->keyPressed (KeyPress (KeyPress::downKey));
    menu->keyPressed (KeyPress (KeyPress::returnKey));
    // The list takes the choice once the menu has gone, in the callback that ends its popup,
    // and tells its listeners in a message of its own: one posted after it has run once this
    // one has.
    ASSERT_TRUE (orvn_test::pump_until ([&] { return !box.isPopupActive() && modal.getNumModalComponents() == 0; }))
        << "the menu stayed open";
    // Shared with the posted message, because after a timeout this function returns and the
    // message may still run later; a plain local would be gone by then.
    auto delivered = std::make_shared<bool> (false);
    // Messages run in the order they were posted, so once this one has run, the list's own
    // message, queued before it, has reached its listeners.
    MessageManager::callAsync ([delivered] { *delivered = true; });
    ASSERT_TRUE (orvn_test::pump_until ([&] { return *delivered; }));
}

TEST_F (Preset_bar, a_preset_that_fails_to_load_leaves_the_one_in_use_shown_and_is_tried_again_when_picked_again)
{
    const auto show = preset ("Show");
    const auto broken = preset ("Broken");
    presets.broken.add ("Broken");
    auto& bar = make();
    bar.setSize (200, 105);
    // The menu of the list opens beside its component on screen, so the bar needs a window of its
    // own.
    bar.addToDesktop (ComponentPeer::windowIsTemporary);
    bar.setVisible (true);
    bar.setSelectedPreset ("Show");
    rescan();
    // Drops the load of Show made above, so the counts below start at zero.
    presets.loads.clear();

    // Picked from the list and refused by the owner: the preset in use stays, shown, menu closed.
    pick_in_menu (bar, "Broken");
    ASSERT_EQ (presets.loads.size(), 1u);
    EXPECT_EQ (presets.loads[0].first, broken);
    EXPECT_EQ (bar.currentPresetFile, show);
    EXPECT_EQ (bar.presetComboBox->getText(), "Show");
    EXPECT_FALSE (bar.presetComboBox->isPopupActive());
    EXPECT_EQ (ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    rescan();
    EXPECT_EQ (bar.presetComboBox->getText(), "Show");
    EXPECT_EQ (presets.loads.size(), 1u) << "a rescan loads nothing";

    // The broken one picked again is tried again, still refused; the shown one, in use, is left alone.
    for (const auto& [name, loads] : {std::pair<String, std::size_t> ("Broken", 1), {"Show", 0}, {"Broken", 1}})
    {
        // Counted afresh on each pass: Broken must add one load every time, as a refused preset
        // never becomes the current one, while Show must add none.
        const auto before = presets.loads.size();
        pick_in_menu (bar, name);
        ASSERT_EQ (presets.loads.size(), before + loads) << name;
        if (loads > 0)
        {
            EXPECT_EQ (presets.loads.back().first, broken);
        }
        EXPECT_EQ (bar.presetComboBox->getText(), "Show");
        EXPECT_EQ (bar.currentPresetFile, show);
    }
    // Takes the window down while the bar still exists; the fixture destroys the bar itself
    // afterwards.
    bar.removeFromDesktop();
}

TEST_F (Preset_bar, the_current_name_an_empty_name_and_names_outside_the_folder_load_nothing)
{
    preset ("Show");
    // Both files exist, so "../x" and "sub/y" are refused for their form and not because nothing
    // is there.
    folder.getSiblingFile ("x.ORVNScene").replaceWithText ("outside");
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub/y.ORVNScene").replaceWithText ("deeper");
    make();
    manager->setSelectedPreset ("Show");
    manager->setSelectedPreset ("Show");
    EXPECT_EQ (presets.loads.size(), 1u) << "the current name again";

    Stream_capture log;
    for (const char* name : {"", "../x", "sub/y", "/etc/passwd"})
    {
        SCOPED_TRACE (name);
        // Makes a preset current again, so that the check for an empty current file shows the bad
        // name clearing it. This call may load by itself, which is why the count is read after it.
        manager->setSelectedPreset ("Show");
        const auto before = presets.loads.size();
        manager->setSelectedPreset (name);
        EXPECT_EQ (presets.loads.size(), before);
        EXPECT_EQ (manager->currentPresetFile, File());
    }
    // Three messages for four names: the empty name clears the selection without one.
    EXPECT_EQ (log.count_containing ("is not a file name in"), 3u) << log.text();

    rescan();
    // With no current preset, the listing must leave every entry unselected, though Show is among
    // them.
    EXPECT_EQ (manager->presetComboBox->getSelectedItemIndex(), -1);
}

TEST_F (Preset_bar, the_current_name_in_another_folder_loads_that_folders_preset)
{
    const auto here = preset ("Show");
    const auto other = root.getFile().getChildFile ("Other");
    ASSERT_TRUE (other.createDirectory());
    const auto there = other.getChildFile ("Show.ORVNScene");
    ASSERT_TRUE (there.replaceWithText ("there"));
    make();
    manager->setSelectedPreset ("Show");

    // The folder changes under a bar whose current name stays "Show". What counts as already
    // loaded is the full path, so the same name in Other is a new preset and loads.
    manager->folder = other;
    manager->setSelectedPreset ("Show");
    ASSERT_EQ (presets.loads.size(), 2u);
    EXPECT_EQ (presets.loads[1].first, there);
    EXPECT_EQ (presets.loads[1].second, "Show");
    EXPECT_EQ (manager->currentPresetFile, there);
    manager->setSelectedPreset ("Show");
    EXPECT_EQ (presets.loads.size(), 2u) << "the current preset again";

    // Going back loads a third time: just the latest file is remembered, not each one loaded
    // before.
    manager->folder = folder;
    manager->setSelectedPreset ("Show");
    ASSERT_EQ (presets.loads.size(), 3u);
    EXPECT_EQ (presets.loads[2].first, here);
}

TEST_F (Preset_bar, a_file_is_taken_with_its_extension_in_any_letter_case_only_from_the_folder)
{
    // The extension on disk differs in case from the bar's ".ORVNScene". It must still match and
    // be cut off, leaving "lower" as the name.
    const auto lower = preset ("lower", ".orvnscene");
    const auto outside = folder.getSiblingFile ("x.ORVNScene");
    outside.replaceWithText ("outside");
    folder.getChildFile ("sub").createDirectory();
    make();

    manager->setSelectedPresetFile (lower);
    ASSERT_EQ (presets.loads.size(), 1u);
    EXPECT_EQ (presets.loads[0].first, lower);
    EXPECT_EQ (presets.loads[0].second, "lower");
    manager->setSelectedPresetFile (lower);
    EXPECT_EQ (presets.loads.size(), 1u) << "the current file again";

    Stream_capture log;
    for (const auto& file :
         {outside, folder.getChildFile ("sub/y.ORVNScene"), preset ("Other", ".ORVNEQ"), preset ("", ".ORVNScene")})
    {
        SCOPED_TRACE (file.getFullPathName());
        // Restores a current file before each refusal, so that every pass proves the refused file
        // clears it.
        manager->setSelectedPresetFile (lower);
        const auto before = presets.loads.size();
        manager->setSelectedPresetFile (file);
        EXPECT_EQ (presets.loads.size(), before);
        EXPECT_EQ (manager->currentPresetFile, File());
    }
    // One message for each of the four: above the folder, below it, another extension, and an
    // extension with no name before it.
    EXPECT_EQ (log.count_containing ("is no preset file in"), 4u) << log.text();
}

TEST_F (Preset_bar, files_added_or_removed_outside_show_up_or_drop_out_at_the_next_rescan_sorted_as_the_grid)
{
    preset ("A");
    make();
    rescan();
    // DEFAULT comes from make(): the folder had none, so the bar asked for it and the recorder
    // wrote the file.
    EXPECT_EQ (listed(), StringArray ({"A", "DEFAULT"}));

    preset ("b");
    preset ("C");
    // Neither this file nor the folder below may be listed: one has another extension, the other
    // carries the right one but is a directory.
    preset ("Elsewhere", ".ORVNEQ");
    folder.getChildFile ("Folder.ORVNScene").createDirectory();
    folder.getChildFile ("A.ORVNScene").deleteFile();
    EXPECT_EQ (listed(), StringArray ({"A", "DEFAULT"})) << "not before the rescan";
    rescan();
    // An order by character code would put "b" after "DEFAULT", since capitals come first there.
    EXPECT_EQ (listed(), StringArray ({"b", "C", "DEFAULT"})) << "in the grid's order, ignoring case";
}

TEST_F (Preset_bar, manage_reveals_the_current_preset_file_or_else_the_folder)
{
    const auto show = preset ("Show");
    make();
    // Three clicks cover the three cases in turn: no current preset gives the folder, a current
    // one gives its file, and a current one whose file has been deleted gives the folder again.
    manager->buttonClicked (manager->manageButton.get());
    manager->setSelectedPreset ("Show");
    manager->buttonClicked (manager->manageButton.get());
    show.deleteFile();
    manager->buttonClicked (manager->manageButton.get());
    EXPECT_EQ (revealed, (std::vector<File>{folder, show, folder}));
}

TEST_F (Preset_bar, manage_without_a_file_browser_names_the_folder_in_an_alert)
{
    const auto show = preset ("Show");
    make();
    manager->setSelectedPreset ("Show");
    manager->buttonClicked (manager->manageButton.get());
    EXPECT_TRUE (alerts.warnings.empty()) << "a browser opened";

    // The same bar and the same current preset as before, so the alert can come from nothing but
    // the failed reveal.
    revealFails = true;
    manager->buttonClicked (manager->manageButton.get());
    ASSERT_EQ (alerts.warnings.size(), 1u);
    EXPECT_EQ (alerts.warnings[0].first, "MANAGE");
    // The folder's path closes the text on a line of its own, even though the file to be revealed
    // was Show.
    EXPECT_TRUE (alerts.warnings[0].second.endsWith ("\n" + folder.getFullPathName())) << alerts.warnings[0].second;
}

// The real revealer's way of opening a folder, with an opener that is missing, fails or works.
TEST (PresetManager_revealer, reports_a_failure_when_the_opener_is_missing_or_fails)
{
    const TemporaryFile bin;
    ASSERT_TRUE (bin.getFile().createDirectory());
    struct Case
    {
        const char* name;
        const char* script; // none: no such program
        int failures;
    };
    const Case cases[] = {{"missing", nullptr, 1}, {"failing", "exit 3", 1}, {"working", "exit 0", 0}};
    for (const auto& c : cases)
    {
        const auto opener = bin.getFile().getChildFile (c.name);
        if (c.script != nullptr)
        {
            // Written without a byte order mark and with plain "\n" line ends: the system must
            // find "#!" as the first two bytes, and a carriage return would become part of the
            // interpreter's name.
            ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\n" + String (c.script) + "\n", false, false, "\n"));
            ASSERT_TRUE (opener.setExecutePermission (true));
        }
        int failures = 0;
        PresetManager::openFolderWith (
            opener.getFullPathName().toStdString(), bin.getFile(), [&failures] { ++failures; });
        // Ends as soon as the expected failure is reported. With none expected the condition is
        // false at once, and the pump below is what gives a wrong or repeated report time to
        // arrive.
        for (int i = 0; i < 20 && failures < c.failures; ++i)
            pump (50);
        pump (200);
        EXPECT_EQ (failures, c.failures) << c.name;
    }
    bin.getFile().deleteRecursively();
}

// The prompt as the bar shows it: in a call-out box on the desktop.
class Preset_prompt : public Preset_bar
{
protected:
    // Clicks save on the bar and returns the prompt from the box that opens. The box owns it, so
    // the reference is good until the box closes. It throws because the ASSERT macros work just in
    // functions returning void.
    PresetNamePrompt& openPrompt()
    {
        manager->buttonClicked (manager->saveButton.get());
        pump();
        auto* box = manager->promptCallout.getComponent();
        if (box == nullptr)
            throw std::runtime_error ("no call-out box");
        auto* prompt = dynamic_cast<PresetNamePrompt*> (box->getChildComponent (0));
        if (prompt == nullptr)
            throw std::runtime_error ("no prompt in the call-out box");
        return *prompt;
    }

    // Inserts at the caret, so calls add up: "Show" and then "2" gives "Show2". The text passes
    // the editor's input filter as typed keys do, and the pump delivers the change to its
    // listeners.
    static void type (PresetNamePrompt& prompt, const String& text)
    {
        auto* editor = prompt.nameLabel->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->insertTextAtCaret (text);
        pump();
    }

    // Replaces the selected text with nothing, so the change takes the same route as typing and
    // the prompt hears of it.
    static void erase (PresetNamePrompt& prompt)
    {
        auto* editor = prompt.nameLabel->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->selectAll();
        editor->insertTextAtCaret ({});
        pump();
    }

    // triggerClick() posts the click as a message; without the pump nothing would have happened on
    // return.
    static void click (Button& button)
    {
        button.triggerClick();
        pump();
    }

    // Pumps longer before it looks, because a dismissed box goes away asynchronously. The pointer
    // to the box turns null when it is deleted.
    bool promptOpen()
    {
        pump (100);
        return manager->promptCallout != nullptr;
    }
};

TEST (PresetNameInputFilter, removes_the_ten_characters_a_file_name_cannot_hold)
{
    struct Case
    {
        const char* typed;
        const char* kept;
    };
    // The second row holds all ten characters and nothing else. The full stop is one of them;
    // spaces, hyphens and accented letters stay.
    const Case cases[] = {
        {"a/b:c", "abc"},
        {".\\/<>:\"|?*", ""},
        {"A.B", "AB"},
        {"  Show 2 - Live!", "  Show 2 - Live!"},
        {"été", "été"},
    };
    PresetNameInputFilter filter;
    TextEditor editor;
    // fromUTF8 is needed for "été": a String made straight from a char pointer expects ASCII.
    for (const auto& c : cases)
        EXPECT_EQ (filter.filterNewText (editor, String::fromUTF8 (c.typed)), String::fromUTF8 (c.kept)) << c.typed;
}

TEST_F (Preset_prompt, lays_out_caption_field_and_buttons_and_takes_the_accent_as_outline)
{
    make();
    auto& prompt = openPrompt();
    // The position inside the call-out box is set aside; just the size belongs to the prompt.
    EXPECT_EQ (prompt.getBounds().withPosition (0, 0), Rectangle<int> (0, 0, 450, 240));
    EXPECT_EQ (prompt.captionLabel->getBounds(), Rectangle<int> (50, 50, 350, 30));
    EXPECT_EQ (prompt.nameLabel->getBounds(), Rectangle<int> (50, 80, 350, 50));
    // The buttons share the 350 of the field with a gap of 10: (350 - 10) / 2 = 170, so cancel
    // starts at 50 + 170 + 10 = 230.
    EXPECT_EQ (prompt.saveButton->getBounds(), Rectangle<int> (50, 140, 170, 50));
    EXPECT_EQ (prompt.cancelButton->getBounds(), Rectangle<int> (230, 140, 170, 50));
    EXPECT_EQ (prompt.captionLabel->getText(), "PRESET NAME");
    EXPECT_EQ (prompt.nameLabel->findColour (Label::outlineColourId), Colour (0xff4c7aa8));
}

TEST_F (Preset_prompt, an_empty_name_disables_save_and_typed_characters_are_filtered)
{
    make();
    auto& prompt = openPrompt();
    EXPECT_EQ (prompt.currentName(), "");
    EXPECT_FALSE (prompt.saveButton->isEnabled());

    type (prompt, "a/b:c");
    EXPECT_EQ (prompt.currentName(), "abc");
    EXPECT_TRUE (prompt.saveButton->isEnabled());

    erase (prompt);
    EXPECT_FALSE (prompt.saveButton->isEnabled());
    // Text made up of refused characters leaves the field as empty as before, so save must stay
    // disabled after this edit as well.
    type (prompt, ".\\/<>:\"|?*");
    EXPECT_EQ (prompt.currentName(), "");
    EXPECT_FALSE (prompt.saveButton->isEnabled());

    type (prompt, "   ");
    EXPECT_TRUE (prompt.saveButton->isEnabled()) << "spaces make a name";
}

TEST_F (Preset_prompt, a_prefilled_name_loses_its_full_stop_when_the_editor_opens_and_saves_as_a_new_preset)
{
    preset ("A.B");
    make();
    manager->setSelectedPreset ("A.B");
    auto& prompt = openPrompt();
    // While the editor is open the label keeps its old text, and currentName() gives the filtered
    // one. Code that needs the name to save must take the latter.
    EXPECT_EQ (prompt.nameLabel->getText(), "A.B");
    EXPECT_EQ (prompt.currentName(), "AB");
    EXPECT_TRUE (prompt.saveButton->isEnabled());

    // Removes the DEFAULT save that make() asked for.
    presets.saves.clear();
    click (*prompt.saveButton);
    ASSERT_EQ (presets.saves.size(), 1u) << "AB is new: no confirmation";
    EXPECT_EQ (presets.saves[0].first, folder.getChildFile ("AB.ORVNScene"));
    EXPECT_EQ (presets.saves[0].second, "AB");
    EXPECT_FALSE (promptOpen());
}

TEST_F (Preset_prompt, an_existing_name_asks_to_confirm_a_keystroke_resets_and_the_second_click_saves_once)
{
    preset ("Show");
    make();
    presets.saves.clear();
    auto& prompt = openPrompt();
    type (prompt, "Show");
    click (*prompt.saveButton);

    EXPECT_TRUE (presets.saves.empty());
    EXPECT_EQ (prompt.saveButton->getButtonText(), "OVERWRITE ?");
    EXPECT_EQ (prompt.saveButton->getProperties()["subtext"].toString(), "click to confirm");
    EXPECT_EQ (prompt.saveButton->findColour (TextButton::buttonOnColourId), Colour (0xffe93356));
    // The first click already makes the name current, before anything is saved.
    EXPECT_EQ (manager->currentPresetFile, folder.getChildFile ("Show.ORVNScene"));

    // The field now reads "Show2". The button must lose all three signs of the question: its text,
    // its subtext and its colour.
    type (prompt, "2");
    EXPECT_EQ (prompt.saveButton->getButtonText(), "SAVE");
    EXPECT_FALSE (prompt.saveButton->getProperties().contains ("subtext"));
    EXPECT_FALSE (prompt.saveButton->isColourSpecified (TextButton::buttonOnColourId));

    // Typing the confirmed name again does not bring the confirmation back: the next click asks
    // anew, and the one after it saves.
    erase (prompt);
    type (prompt, "Show");
    click (*prompt.saveButton);
    EXPECT_TRUE (presets.saves.empty()) << "the edit asked for a new confirmation";
    click (*prompt.saveButton);
    ASSERT_EQ (presets.saves.size(), 1u);
    EXPECT_EQ (presets.saves[0].second, "Show");
    EXPECT_FALSE (promptOpen());
}

TEST_F (Preset_prompt, cancel_and_escape_save_nothing)
{
    preset ("Show");
    make();
    presets.saves.clear();

    auto& first = openPrompt();
    type (first, "New");
    click (*first.cancelButton);
    EXPECT_FALSE (promptOpen());

    auto& second = openPrompt();
    type (second, "Show");
    // The name exists, so this click asks for confirmation and leaves the prompt open; Escape then
    // arrives while the question is pending.
    click (*second.saveButton);
    ASSERT_EQ (second.saveButton->getButtonText(), "OVERWRITE ?");
    auto* box = manager->promptCallout.getComponent();
    ASSERT_NE (box, nullptr);
    box->keyPressed (KeyPress (KeyPress::escapeKey));
    EXPECT_FALSE (promptOpen());

    EXPECT_TRUE (presets.saves.empty());
    EXPECT_EQ (manager->currentPresetFile, folder.getChildFile ("Show.ORVNScene"))
        << "the unconfirmed name stays current, though nothing was saved";
}

TEST_F (Preset_prompt, one_return_in_the_name_field_saves_and_one_escape_cancels)
{
    preset ("Show");
    make();
    presets.saves.clear();
    // Sends a single key to the editor. One press has to do the whole job, not just close the
    // editor and leave the prompt waiting for another.
    const auto press = [] (PresetNamePrompt& prompt, int key)
    {
        auto* editor = prompt.nameLabel->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->keyPressed (KeyPress (key));
        pump();
    };

    auto& first = openPrompt();
    type (first, "Encore");
    press (first, KeyPress::returnKey);
    ASSERT_EQ (presets.saves.size(), 1u);
    EXPECT_EQ (presets.saves[0].first, folder.getChildFile ("Encore.ORVNScene"));
    EXPECT_FALSE (promptOpen());

    auto& second = openPrompt();
    type (second, "Other");
    press (second, KeyPress::escapeKey);
    EXPECT_FALSE (promptOpen());
    EXPECT_EQ (presets.saves.size(), 1u);

    // An empty name: Return leaves the prompt open, with nothing saved.
    auto& third = openPrompt();
    // The prompt may open with the current preset's name in it, so the field is emptied first.
    erase (third);
    press (third, KeyPress::returnKey);
    EXPECT_TRUE (promptOpen());
    EXPECT_EQ (presets.saves.size(), 1u);
}
} // namespace
