/*
 * Drives a PlaylistComponent in a real desktop window beside a running player, and compares three
 * views after an action: the cells on screen, the table's own tableItems and the playlist the
 * player holds. A shared fixture builds the table and its window and offers helpers that click,
 * type and press keys much as a user would. Edits go from a cell to its item, then to the sort and
 * to the player, partly through posted messages. So a case loads items, acts, and calls settle()
 * or wait_until before it reads a result. Items whose starts are equal need special care, since
 * the table and the player may order them differently.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include "UI/Player/PlaylistComponent.h"
#include "common/Recorded_alerts.h"
#include "common/Window_click.h"
#include "ui/Player_page_fixture.h"

namespace player_page_test
{
namespace
{
    using Model = PlaylistListboxModel;

    // The table, its window and the records that its callbacks fill are members, so a case can
    // replace the window or destroy the table early; the destructor's resets then find null
    // pointers and do nothing.
    class PlaylistComponent_test : public Player_page_test
    {
    protected:
        // Order matters here: the table must exist before it is put into a window, and the
        // player's block step starts last.
        PlaylistComponent_test()
        {
            // A file browser that cannot be opened when `revealFails`: the call is kept.
            table = std::make_unique<PlaylistComponent> (*player,
                                                         alerts,
                                                         [this] (const juce::File& file, std::function<void()> failed)
                                                         {
                                                             // The file is recorded before the failure is
                                                             // reported, so `revealed` counts failed attempts
                                                             // too. The menu case relies on this when it waits
                                                             // for a second entry.
                                                             revealed.push_back (file);
                                                             if (revealFails)
                                                                 failed();
                                                         });
            // The nine columns need 767 pixels, so at 900 they all fit. Below the 50-pixel header
            // there is room for seven rows of 50. Cells of rows outside the view have no
            // component, so cell() can only reach rows that fit.
            table->setSize (900, 400);
            showInWindow();
            // The player's block step runs beside the table, as a device would run it.
            startAudio();
        }
        ~PlaylistComponent_test() override
        {
            // The audio goes first, so that no block step runs beside a table being torn down. The
            // table then leaves while its parent window still exists; left to member order, the
            // window would go first, as it is declared last.
            audio.reset();
            table.reset();
            window.reset();
        }

        // Finds the component the table made for a cell. The row must be on screen. The table may
        // renew its cells when its rows change, so fetch the cell again after a load, a sort or a
        // delete instead of keeping the reference.
        template <typename Cell> Cell& cell (int column, int row)
        {
            // The cast gives null both for a cell without a component and for one of another type,
            // so a wrong column constant ends up in the same exception as a missing row. The
            // exception fails the running case.
            auto* found = dynamic_cast<Cell*> (table->playlistTable->getCellComponent (column, row));
            if (found == nullptr)
                throw std::runtime_error ("no such cell");
            return *found;
        }

        // The four parts of a start are hours, minutes, seconds and hundredths: {0, 0, 5, 0} is
        // five seconds. Without a start the item begins at zero, so several such items have equal
        // starts.
        PlaylistItem item (const juce::File& file, orvn::Timecode start = {}) const
        {
            PlaylistItem made;
            made.audioFile = file;
            made.start = start;
            return made;
        }

        // The starts of the rows, as shown.
        std::vector<juce::String> startTexts()
        {
            // Reads the text from the cells and not from the items, so a cell that was not
            // refreshed after a sort shows up as a difference. Each row has to be on screen.
            std::vector<juce::String> texts;
            for (int row = 0; row < static_cast<int> (table->tableItems.size()); ++row)
                texts.push_back (cell<Model::TimecodeEdit> (Model::startColumn, row).getText());
            return texts;
        }

        // Reads the items and not the cells, so it works for any number of rows and tells nothing
        // about what is drawn.
        std::vector<juce::String> fileNames() const
        {
            std::vector<juce::String> names;
            for (const auto& row : table->tableItems)
                names.push_back (row.audioFile.getFileNameWithoutExtension());
            return names;
        }

        // Types into the row's start and presses Return.
        void typeStart (int row, const juce::String& text)
        {
            // setText replaces the text without passing the editor's input filter, so this helper
            // tests how a text is read and not which characters are let in. A failed assertion
            // only leaves the helper; the case itself goes on.
            auto& start = cell<Model::TimecodeEdit> (Model::startColumn, row);
            start.showEditor();
            ASSERT_NE (start.getCurrentTextEditor(), nullptr);
            start.getCurrentTextEditor()->setText (text, false);
            // False keeps the typed text and hands it to the label, as Return does; true would
            // throw it away.
            start.hideEditor (false);
        }

        // Waits until the table's asynchronous re-sort, posted by a change before, has run.
        static void settle() { ASSERT_TRUE (posted_messages_handled()); }

        // Waits until the table has asked the player for its item again: a row number no row
        // has stands until then.
        void polled()
        {
            // The value is overwritten by hand, so any other number must come from a fresh look at
            // the player. Without this a case could pass on a number left from an earlier look.
            table->model->currentIndex = -2;
            ASSERT_TRUE (wait_until ([&] { return table->model->currentIndex != -2; }));
        }

        // Puts the table in a window of its own, as the page's window holds it.
        void showInWindow()
        {
            // Some cases call this a second time. The assignment then destroys the earlier window,
            // which lets go of the table without deleting it, and the table is added to the new
            // one. The window never owns the table.
            window = std::make_unique<juce::Component>();
            window->setSize (900, 400);
            window->addAndMakeVisible (*table);
            // This gives the window its native peer, through which the key cases send their key
            // presses.
            window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            window->setVisible (true);
        }

        // Clicks the middle of a component of the window `clicks` times in a row, through the
        // window, as the mouse would.
        static void click (juce::Component& target, int clicks = 1, bool right = false)
        {
            ASSERT_TRUE (orvn_test::click_through_window (target, clicks, right));
        }

        // Opens the row's menu by a right click and picks the item of that text, as a screen
        // reader picks it; false when no such item showed.
        bool chooseFromRowMenu (int row, const juce::String& text)
        {
            // The menu opens some time after the click, so its item is looked for repeatedly. The
            // right click goes to the file cell, which needs the row to be on screen.
            click (cell<Model::FileEdit> (Model::fileColumn, row), 1, true);
            // A safe pointer, because the menu deletes its items when it closes; a plain pointer
            // could outlive the item between finding it and pressing it.
            juce::Component::SafePointer<juce::Component> item;
            wait_until (
                [&]
                {
                    // An open popup menu is a desktop component of its own with the name "menu",
                    // not a child of the test's window, so the search starts at the desktop. Items
                    // are matched by their accessible title.
                    auto& desktop = juce::Desktop::getInstance();
                    for (int i = 0; i < desktop.getNumComponents(); ++i)
                        if (auto* menu = desktop.getComponent (i); menu != nullptr && menu->getName() == "menu")
                            for (auto* child : menu->getChildren())
                                if (auto* handler = child->getAccessibilityHandler())
                                    if (handler->getTitle() == text)
                                        item = child;
                    return item != nullptr;
                });
            // The result of the wait above is not used; an item still null here means that the
            // time ran out.
            if (item == nullptr)
                return false;
            return item->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
        }

        // Gives the component the keyboard focus, again until it keeps it: the window's own focus
        // events, late on a loaded display, can take it away once.
        static bool focus (juce::Component& component)
        {
            // The grab sits inside the polled condition, so a focus lost between two looks is
            // taken again. False asks for the component itself: focus in one of its children does
            // not count.
            return wait_until (
                [&]
                {
                    if (!component.hasKeyboardFocus (false))
                        component.grabKeyboardFocus();
                    return component.hasKeyboardFocus (false);
                });
        }

        // The row the player is on, as the table shows its items; -1 for none.
        int playersRow() const
        {
            // Goes from the player's index to the item and from there to the table's row. The
            // index alone would not do, because among equal starts the two lists can differ in
            // order.
            const auto current = player->listedItem (player->currentIndex.load());
            return current ? table->rowOf (*current) : -1;
        }

        Recorded_alerts alerts;
        // This and revealFails are written or read by the table's callback through `this`, and are
        // declared before the table so that they outlive it.
        std::vector<juce::File> revealed;
        bool revealFails = false;
        std::unique_ptr<PlaylistComponent> table;
        std::unique_ptr<juce::Component> window;
    };

    TEST_F (PlaylistComponent_test,
            dropped_files_start_one_after_another_in_hundredths_and_side_files_turn_direct_out_off)
    {
        // The first file gets an automation file beside it, the other two do not. The lengths
        // differ, so a start computed from the wrong file would show.
        const auto first = automated ("first.wav", 1.5, 2, 2);
        const auto second = wav ("second.wav", 2.25);
        const auto third = wav ("third.wav", 1.0);
        table->playlistTable->filesDropped (
            {first.getFullPathName(), second.getFullPathName(), third.getFullPathName()}, 10, 10);
        settle();
        ASSERT_EQ (table->tableItems.size(), 3u);
        EXPECT_EQ (fileNames(), (std::vector<juce::String>{"first", "second", "third"}));
        // Each start is the previous start plus the previous length: 0 + 1.50 = 1.50, then 1.50 +
        // 2.25 = 3.75 seconds.
        EXPECT_EQ (startTexts(), (std::vector<juce::String>{"00:00:00:00", "00:00:01:50", "00:00:03:75"}));
        // The file with automation is to be processed, so its direct output is off; the two plain
        // files go straight out.
        EXPECT_FALSE (table->tableItems[0].directOut);
        EXPECT_TRUE (table->tableItems[1].directOut);
        EXPECT_TRUE (table->tableItems[2].directOut);
        for (const auto& row : table->tableItems)
        {
            // The neutral values: gain is stored as a linear factor, so 1.0 leaves the level as it
            // is, and a scale of 1 with a move of 0 leaves the scene in place.
            EXPECT_EQ (row.gain, 1.0);
            EXPECT_EQ (row.transform.sx, 1.0f);
            EXPECT_EQ (row.transform.tx, 0.0f);
        }
        // The player has them, sorted, and the durations show in hundredths.
        EXPECT_EQ (player->item_count(), 3);
        EXPECT_EQ (cell<juce::Label> (Model::durationColumn, 1).getText(), "00:00:02:25");
        EXPECT_EQ (table->playlistTable->getSelectedRow(), 0);
    }

    TEST_F (PlaylistComponent_test, folders_text_fifos_and_side_files_add_nothing_and_a_drag_needs_one_audio_file)
    {
        const auto audio = automated ("take.wav", 0.5, 2, 2);
        const auto text = folder.getChildFile ("notes.txt");
        ASSERT_TRUE (text.replaceWithText ("not audio"));
        const auto fifo = folder.getChildFile ("pipe.wav");
        // The name ends in .wav although it is no regular file, so a check of the extension alone
        // would let it through.
        ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        const auto side = automation_file_for (audio);
        ASSERT_TRUE (side.existsAsFile());
        // One entry for each way to be refused: a folder, a file that is not audio, a FIFO, an
        // automation file that does exist, and a path that is not absolute.
        const juce::StringArray nothing{folder.getFullPathName(),
                                        text.getFullPathName(),
                                        fifo.getFullPathName(),
                                        side.getFullPathName(),
                                        "relative.wav"};

        // Opening a FIFO for reading waits for a writer: should the table try it, this writer
        // lets it go on after a while, and the case fails.
        std::atomic<bool> dropped{false}, hadToRelease{false};
        // Runs beside the drop because a blocked open would hold the test's own thread for good,
        // and no assertion would ever be reached.
        std::thread release (
            [&]
            {
                // The count goes up by 50 per pass, so the first hundred passes, about five
                // seconds, only sleep. From then on each pass tries to open the writing end, until
                // the drop has returned.
                for (int waited = 0; !dropped; waited += 50)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (50));
                    if (waited < 5000)
                        continue;
                    // Succeeds only while a reader waits on the other end.
                    const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                    // Opening for writing without blocking fails at once when nobody reads. A
                    // valid descriptor therefore proves that the table was stuck, and opening it
                    // is what frees the table.
                    if (fd >= 0)
                    {
                        hadToRelease = true;
                        ::close (fd);
                    }
                }
            });
        EXPECT_FALSE (table->playlistTable->isInterestedInFileDrag (nothing));
        EXPECT_FALSE (table->playlistTable->isInterestedInFileDrag ({}));
        table->playlistTable->filesDropped (nothing, 0, 0);
        // Must be set before the join, because it is the only thing that ends the thread's loop.
        dropped = true;
        release.join();
        EXPECT_FALSE (hadToRelease) << "the table waited on a FIFO";
        EXPECT_TRUE (table->tableItems.empty());

        // The refused paths stay in the list: one usable file among them is enough to make the
        // drag welcome.
        auto withAudio = nothing;
        withAudio.add (audio.getFullPathName());
        EXPECT_TRUE (table->playlistTable->isInterestedInFileDrag (withAudio));
    }

    TEST_F (PlaylistComponent_test, a_start_edited_past_the_next_row_moves_the_row_and_equal_starts_keep_their_order)
    {
        const auto a = wav ("a.wav", 0.5), b = wav ("b.wav", 0.5), c = wav ("c.wav", 0.5);
        struct Case
        {
            const char* typed;
            std::vector<juce::String> order;
        };
        // Both b and c start at 5.00. A typed 5.00 ties with them and a, already in front, stays
        // there; 5.01 puts it behind both; 4.99 leaves it first. The load at the top of each pass
        // restores the same beginning.
        for (const auto& test_case :
             {Case{"0:0:5:0", {"a", "b", "c"}}, Case{"0:0:5:1", {"b", "c", "a"}}, Case{"0:0:4:99", {"a", "b", "c"}}})
        {
            const auto* const typed = test_case.typed;
            const auto& order = test_case.order;
            SCOPED_TRACE (typed);
            table->loadItems (Playlist ({item (a), item (b, {0, 0, 5, 0}), item (c, {0, 0, 5, 0})}));
            settle();
            typeStart (0, typed);
            // Where the order is meant to stay the same this is true at once, so it does not show
            // that the re-sort has run. The settle() after it does that before the cells are
            // compared.
            ASSERT_TRUE (wait_until ([&] { return fileNames() == order; }));
            // Every cell follows its item.
            settle();
            const auto shown = startTexts();
            for (std::size_t i = 0; i < shown.size(); ++i)
                EXPECT_EQ (shown[i], table->tableItems[i].start.toString());
            // The player has to agree on which item comes first, so the edit must have reached it
            // and been sorted there as well.
            EXPECT_EQ (player->getPlaylist()[0].audioFile, table->tableItems[0].audioFile);
        }
    }

    TEST_F (PlaylistComponent_test,
            the_start_refuses_letters_and_a_twelfth_character_and_shows_what_it_read_in_hundredths)
    {
        table->loadItems (Playlist ({item (wav ("a.wav", 0.5))}));
        settle();
        auto& start = cell<Model::TimecodeEdit> (Model::startColumn, 0);
        start.showEditor();
        auto* editor = start.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText ({}, false);
        // Inserting at the caret passes the input filter, which setText does not. Twelve
        // characters go in and eleven stay, the length of a full "00:00:00:00".
        editor->insertTextAtCaret ("123456789012");
        EXPECT_EQ (editor->getText(), "12345678901");
        editor->setText ({}, false);
        // Only the letters are dropped; the digits and the colon around them stay, so "1a:b2"
        // becomes "1:2".
        editor->insertTextAtCaret ("1a:b2");
        EXPECT_EQ (editor->getText(), "1:2");
        // Throws the half-typed text away, so the item's start is untouched when the readings
        // below begin.
        start.hideEditor (true);

        struct Case
        {
            const char* typed;
            const char* shown;
        };
        // Fields count from the right, so "1:5" is 1 second and 5 hundredths. Too large a field
        // carries over: 150 hundredths after 1 second give 2.50, and 59 seconds with 100
        // hundredths give a full minute.
        for (const auto& [typed, shown] : {Case{"1:5", "00:00:01:05"},
                                           Case{"0:0:1:150", "00:00:02:50"},
                                           Case{"0:0:59:100", "00:01:00:00"},
                                           Case{"1:2:3:4", "01:02:03:04"}})
        {
            typeStart (0, typed);
            settle();
            // The cell is fetched anew after the edit has settled, and must show the normalised
            // time and not the text that was typed.
            EXPECT_EQ (cell<Model::TimecodeEdit> (Model::startColumn, 0).getText(), shown) << typed;
            EXPECT_EQ (table->tableItems[0].start.toString(), shown) << typed;
        }
    }

    TEST_F (PlaylistComponent_test, the_gain_stores_exactly_0_at_its_minimum_and_a_double_click_returns_it_to_0_dB)
    {
        table->loadItems (Playlist ({item (wav ("a.wav", 0.5))}));
        settle();
        auto& gain = cell<Model::DecibelEdit> (Model::gainColumn, 0);
        EXPECT_EQ (gain.getTextFromValue (gain.getValue()), "+0.00");
        EXPECT_EQ (gain.getMinimum(), -100.0);
        EXPECT_EQ (gain.getMaximum(), 24.0);
        // The middle of the slider is 0 dB, although the middle of -100 to 24 would be -38, so the
        // scale is skewed.
        EXPECT_NEAR (gain.proportionOfLengthToValue (0.5), 0.0, 1e-9);

        // The synchronous notification writes the item before the call returns, so the next line
        // can read it without a wait. The lowest value must give exactly 0: converted like the
        // others, -100 dB would leave a factor of 0.00001.
        gain.setValue (-100.0, juce::sendNotificationSync);
        EXPECT_EQ (table->tableItems[0].gain, 0.0);
        EXPECT_EQ (gain.getTextFromValue (gain.getValue()), juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e")));
        EXPECT_EQ (player->getPlaylist()[0].gain, 0.0);

        gain.setValue (-6.0, juce::sendNotificationSync);
        // The slider works in decibels and the item holds a factor: 10^(-6/20) = 10^-0.3, about
        // 0.501.
        EXPECT_NEAR (table->tableItems[0].gain, std::pow (10.0, -0.3), 1e-12);
        EXPECT_EQ (gain.getTextFromValue (gain.getValue()), "-6.00");

        const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
        // Built by hand and passed straight to the slider, so no window or real pointer takes
        // part. The 2 near the end is the click count, and the last false says that the mouse was
        // not dragged.
        const juce::MouseEvent click (mouse,
                                      {10.0f, 10.0f},
                                      {},
                                      0.0f,
                                      0.0f,
                                      0.0f,
                                      0.0f,
                                      0.0f,
                                      &gain,
                                      &gain,
                                      juce::Time::getCurrentTime(),
                                      {10.0f, 10.0f},
                                      juce::Time::getCurrentTime(),
                                      2,
                                      false);
        gain.mouseDoubleClick (click);
        EXPECT_EQ (gain.getValue(), 0.0);
        EXPECT_EQ (table->tableItems[0].gain, 1.0);
    }

    TEST_F (PlaylistComponent_test, the_bin_removes_the_first_of_two_equal_rows)
    {
        const auto a = wav ("a.wav", 0.5);
        auto first = item (a), second = item (a);
        // The two rows share file and start and differ only here, which makes it visible later
        // which of them was removed.
        second.directOut = true;
        table->loadItems (Playlist ({first, second, item (wav ("b.wav", 0.5), {0, 0, 9, 0})}));
        settle();
        // The bin of row 1 is pressed, yet row 0 goes: the row is looked up by its item, and the
        // first equal one is taken without regard to directOut. triggerClick posts the click,
        // hence the wait.
        cell<Model::DeleteButton> (Model::deleteColumn, 1).triggerClick();
        ASSERT_TRUE (wait_until ([&] { return table->tableItems.size() == 2; }));
        EXPECT_TRUE (table->tableItems[0].directOut);
        EXPECT_EQ (fileNames(), (std::vector<juce::String>{"a", "b"}));
        EXPECT_EQ (player->item_count(), 2);
    }

    TEST_F (PlaylistComponent_test, delete_and_backspace_pressed_in_the_window_remove_the_selected_row)
    {
        showInWindow();
        table->loadItems (Playlist ({item (wav ("a.wav", 0.5)),
                                     item (wav ("b.wav", 0.5), {0, 0, 1, 0}),
                                     item (wav ("c.wav", 0.5), {0, 0, 2, 0}),
                                     item (wav ("d.wav", 0.5), {0, 0, 3, 0})}));
        // The keys as the window hands them on: with nothing in focus, and with the table in
        // focus, which takes them before the window does.
        struct Case
        {
            int key;
            bool tableFocused;
            int row;
            std::vector<juce::String> left;
        };
        // The cases build on each other, as the list is loaded only once: each row number refers
        // to what the case before left. From a, b, c, d row 1 is b, then row 2 is d, then row 0 is
        // a and last c.
        for (const auto& test_case : {Case{juce::KeyPress::deleteKey, false, 1, {"a", "c", "d"}},
                                      Case{juce::KeyPress::backspaceKey, false, 2, {"a", "c"}},
                                      Case{juce::KeyPress::deleteKey, true, 0, {"c"}},
                                      Case{juce::KeyPress::backspaceKey, true, 0, {}}})
        {
            const int key = test_case.key;
            const bool tableFocused = test_case.tableFocused;
            const int row = test_case.row;
            const auto& left = test_case.left;
            SCOPED_TRACE (testing::Message() << "key " << key << (tableFocused ? ", table in focus" : ""));
            table->playlistTable->selectRow (row);
            if (tableFocused)
            {
                ASSERT_TRUE (focus (*table->playlistTable));
            }
            else if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            {
                // With no component in focus the key goes to the window itself, so the shortcut
                // has to work from there and not only through the table.
                focused->giveAwayKeyboardFocus();
            }
            // The peer is where the system delivers keys, so the press takes the normal path: to
            // the focused component first, then up through its parents.
            window->getPeer()->handleKeyPress (juce::KeyPress (key));
            EXPECT_TRUE (wait_until ([&] { return fileNames() == left; }));
            EXPECT_EQ (player->item_count(), static_cast<int> (left.size()));
        }

        // Typed into a start, Backspace takes back a character and the row stays.
        table->loadItems (Playlist ({item (wav ("e.wav", 0.5))}));
        auto& start = cell<Model::TimecodeEdit> (Model::startColumn, 0);
        start.showEditor();
        auto* editor = start.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        // Without the focus in the editor the key would go elsewhere and could remove the row,
        // which is what this part must tell apart.
        ASSERT_TRUE (focus (*editor));
        editor->setText ("0:0:1:5", false);
        editor->moveCaretToEnd();
        window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey));
        EXPECT_EQ (editor->getText(), "0:0:1:");
        EXPECT_EQ (fileNames(), (std::vector<juce::String>{"e"}));
        // True discards the unfinished "0:0:1:" and leaves the start as loaded.
        start.hideEditor (true);
    }

    TEST_F (PlaylistComponent_test, a_double_click_return_the_play_button_and_the_menu_play_their_row)
    {
        showInWindow();
        // Twenty seconds of sound each, placed thirty seconds apart, so that a file does not run
        // out while its case is still checking.
        const auto a = wav ("a.wav", 20.0), b = wav ("b.wav", 20.0), c = wav ("c.wav", 20.0);
        table->loadItems (Playlist ({item (a), item (b, {0, 0, 30, 0}), item (c, {0, 1, 0, 0})}));
        ASSERT_TRUE (
            wait_until ([&] { return table->playlistTable->getCellComponent (Model::playColumn, 2) != nullptr; }));
        struct Case
        {
            const char* what;
            int row;
            std::function<void (int row)> act;
        };
        // Each case uses another row than the one before it (2, 1, 0, 2), so a row left over from
        // the previous case cannot pass as the result. Keep this when adding cases.
        const Case cases[] = {
            {"a double-click on the file's name",
             2,
             [&] (int row) { click (cell<Model::FileEdit> (Model::fileColumn, row), 2); }},
            {"Return on the selected row",
             1,
             [&] (int row)
             {
                 // Return acts on the selected row, so the selection is made first; the table must
                 // then hold the focus to receive the key.
                 table->playlistTable->selectRow (row);
                 ASSERT_TRUE (focus (*table->playlistTable));
                 window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
             }},
            {"the row's play button", 0, [&] (int row) { click (cell<Model::PlayButton> (Model::playColumn, row)); }},
            {"the menu's first item",
             2,
             [&] (int row) { ASSERT_TRUE (chooseFromRowMenu (row, "Play File [RETURN]")); }},
        };
        for (const auto& [what, row_of_case, act] : cases)
        {
            // Copied into a plain variable because the lambda below uses it, and before C++20 a
            // lambda cannot capture a structured binding.
            const int row = row_of_case;
            SCOPED_TRACE (what);
            // The player is brought to a stop first, so that `playing` can only turn true again
            // through the action under test.
            player->player.stop();
            ASSERT_TRUE (wait_until ([&] { return !player->player.playing.load(); }));
            act (row);
            EXPECT_TRUE (wait_until ([&] { return playersRow() == row && player->player.playing.load(); }))
                << "on row " << playersRow();
            // The flag alone could be set with nothing moving; a position above zero shows that
            // the player really advances.
            EXPECT_TRUE (wait_until ([&] { return player->player.position_seconds() > 0.0; }));
        }
    }

    TEST_F (PlaylistComponent_test,
            the_direct_out_toggle_and_the_transform_call_out_write_into_their_item_and_the_player)
    {
        showInWindow();
        const auto a = wav ("a.wav", 0.5), b = wav ("b.wav", 0.5);
        table->loadItems (Playlist ({item (a), item (b, {0, 0, 1, 0})}));
        ASSERT_TRUE (
            wait_until ([&] { return table->playlistTable->getCellComponent (Model::transformColumn, 1) != nullptr; }));
        // Picks the other of exactly two rows as 1 - row: 0 for 1 and 1 for 0. A third row would
        // need another rule. It returns a copy, so the value taken before the edit does not change
        // with it.
        const auto others = [&] (int row) { return table->tableItems[static_cast<std::size_t> (1 - row)]; };
        struct Case
        {
            const char* what;
            int row;
            std::function<void (int row)> edit;
            std::function<bool (const PlaylistItem&)> written;
        };
        // The order counts: the second case switches off what the first switched on, in the same
        // row.
        const Case cases[] = {
            {"DIRECT OUT clicked on",
             1,
             [&] (int row) { click (cell<Model::BoolEdit> (Model::directOutColumn, row)); },
             [] (const PlaylistItem& edited) { return edited.directOut; }},
            {"DIRECT OUT clicked off",
             1,
             [&] (int row) { click (cell<Model::BoolEdit> (Model::directOutColumn, row)); },
             [] (const PlaylistItem& edited) { return !edited.directOut; }},
            {"MOVE X typed into the transform's call-out",
             0,
             [&] (int row)
             {
                 auto& transform = cell<Model::TransformEdit> (Model::transformColumn, row);
                 click (transform);
                 ASSERT_TRUE (wait_until ([&] { return transform.editor != nullptr; }));
                 // Cell 6 holds the horizontal move, which ends up in transform.tx. The check also
                 // wants sx still at 1, so that a value written into the wrong field is noticed.
                 transform.editor->cell (6).setText ("3", juce::sendNotificationSync);
                 transform.dismissCallOut();
             },
             [] (const PlaylistItem& edited) { return edited.transform.tx == 3.0f && edited.transform.sx == 1.0f; }},
        };
        for (const auto& [what, row_of_case, edit, written_of_case] : cases)
        {
            const int row = row_of_case;
            const auto& written = written_of_case;
            SCOPED_TRACE (what);
            const auto other = others (row);
            edit (row);
            EXPECT_TRUE (wait_until ([&] { return written (table->tableItems[static_cast<std::size_t> (row)]); }));
            // The table's item and the player's copy are waited for separately, since the change
            // reaches the player as a further step.
            EXPECT_TRUE (wait_until ([&] { return written (player->getPlaylist()[static_cast<std::size_t> (row)]); }))
                << "the player was not given the change";
            const auto now = others (row);
            EXPECT_EQ (now.directOut, other.directOut);
            EXPECT_EQ (now.transform.tx, other.transform.tx);
        }
    }

    TEST_F (PlaylistComponent_test, a_table_in_focus_goes_away_with_its_window)
    {
        showInWindow();
        table->loadItems (Playlist ({item (wav ("a.wav", 0.5)), item (wav ("b.wav", 0.5), {0, 0, 1, 0})}));
        ASSERT_TRUE (
            wait_until ([&] { return table->playlistTable->getCellComponent (Model::fileColumn, 1) != nullptr; }));
        // A click on a row puts the keyboard focus into it (the gain's text), once the window
        // has the focus itself.
        ASSERT_TRUE (orvn_test::click_into_focus (
            [&] { return table->playlistTable->getCellComponent (Model::fileColumn, 1); }, *table->playlistTable));
        EXPECT_EQ (table->playlistTable->getSelectedRow(), 1);
        // The table's rows go after its own parts: the focused cell must not reach back into them.
        table.reset();
        window.reset();
    }

    TEST_F (PlaylistComponent_test, the_rows_menu_reveals_its_file_and_a_browser_that_fails_to_open_alerts)
    {
        showInWindow();
        const auto a = wav ("a.wav", 0.5), b = wav ("b.wav", 0.5);
        table->loadItems (Playlist ({item (a), item (b, {0, 0, 1, 0})}));
        ASSERT_TRUE (
            wait_until ([&] { return table->playlistTable->getCellComponent (Model::fileColumn, 1) != nullptr; }));
        // The menu is first read directly, with its ids, and only then opened by clicks. The ids
        // and texts are both fixed here; the texts are also what chooseFromRowMenu searches for.
        const auto menu = table->model->rowMenu();
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
        EXPECT_EQ (items.joinIntoString ("|"), "1 Play File [RETURN]|2 Open Containing Folder");

        ASSERT_TRUE (chooseFromRowMenu (1, "Open Containing Folder"));
        ASSERT_TRUE (wait_until ([&] { return !revealed.empty(); }));
        EXPECT_EQ (revealed, (std::vector<juce::File>{b}));
        // The first attempt succeeds, so no warning may exist yet; the single one expected below
        // then belongs to the failed attempt.
        EXPECT_TRUE (alerts.warnings.empty());

        revealFails = true;
        ASSERT_TRUE (chooseFromRowMenu (0, "Open Containing Folder"));
        ASSERT_TRUE (wait_until ([&] { return revealed.size() == 2; }));
        EXPECT_EQ (revealed[1], a);
        ASSERT_EQ (alerts.warnings.size(), 1u);
        EXPECT_EQ (alerts.warnings[0].first, "Could not open the folder");
        // The message names the folder that holds the file, not the file itself.
        EXPECT_EQ (alerts.warnings[0].second,
                   "No file browser could be opened to show " + folder.getFullPathName() + ".");
    }

    TEST_F (PlaylistComponent_test, after_a_load_row_0_is_selected_and_reported_once)
    {
        int reported = 0;
        juce::File reportedFile;
        // Has to be set before the load, because the load itself brings about the report that is
        // counted.
        table->onItemSelected = [&] (const PlaylistItem& selected)
        {
            ++reported;
            reportedFile = selected.audioFile;
        };
        const auto b = wav ("b.wav", 0.5);
        // The items are given out of order: a starts at 3 seconds and b at 0, so b becomes row 0.
        // One report means that neither the load nor the sort after it reports a second time.
        table->loadItems (Playlist ({item (wav ("a.wav", 0.5), {0, 0, 3, 0}), item (b)}));
        settle();
        EXPECT_EQ (table->playlistTable->getSelectedRow(), 0);
        EXPECT_EQ (reported, 1);
        EXPECT_EQ (reportedFile, table->tableItems[0].audioFile);
    }

    TEST_F (PlaylistComponent_test, the_highlight_follows_the_players_item_even_among_equal_starts)
    {
        const auto a = wav ("a.wav", 0.5), b = wav ("b.wav", 0.5);
        table->loadItems (Playlist ({item (a), item (b)}));
        settle();
        player->setCurrentItem (item (b));
        // Waiting for row 1 first makes the later 0 a real change and not the number the table
        // began with.
        EXPECT_TRUE (wait_until ([&] { return table->model->currentIndex == 1; }));
        // The player keeps its own order of equal starts: its index is no row number.
        player->setPlaylist (Playlist ({item (b), item (a)}));
        player->setCurrentItem (item (a));
        // A condition for the rest of the case: a is index 1 in the player but row 0 in the table.
        // Were both numbers the same, a table that confuses them would still pass.
        ASSERT_EQ (player->currentIndex.load(), 1);
        EXPECT_TRUE (wait_until ([&] { return table->model->currentIndex == 0; }));
        // And there it stays when the table asks again.
        polled();
        EXPECT_EQ (table->model->currentIndex, 0);
    }

    TEST_F (PlaylistComponent_test, the_3d_cell_shows_a_check_a_warning_or_a_cross_and_tells_a_mismatch)
    {
        // The two counts are audio channels and automation channels: 2 and 2 agree, 4 and 2 do
        // not, and the plain file has no automation at all.
        table->loadItems (Playlist ({item (automated ("fits.wav", 0.5, 2, 2)),
                                     item (automated ("mismatch.wav", 0.5, 4, 2), {0, 0, 1, 0}),
                                     item (wav ("plain.wav", 0.5), {0, 0, 2, 0})}));
        settle();
        auto& mismatch = cell<Model::AutomatedCheckmark> (Model::automationColumn, 1);
        EXPECT_EQ (mismatch.getTooltip(),
                   "The number of channels in the audio file (4) and automation file (2) don't match.");
        EXPECT_EQ (cell<Model::AutomatedCheckmark> (Model::automationColumn, 0).getTooltip(), "Is there automation?");
        EXPECT_EQ (cell<Model::AutomatedCheckmark> (Model::automationColumn, 2).getTooltip(), "Is there automation?");

        // Each icon drawn alone: the check and the warning filled white, the cross a faint outline.
        auto drawn = [&] (int row)
        {
            // Painting the cell into an image of its own keeps the row's background and selection
            // out of the pixel counts.
            auto& mark = cell<Model::AutomatedCheckmark> (Model::automationColumn, row);
            auto image = blankImage (mark.getWidth(), mark.getHeight());
            juce::Graphics g (image);
            mark.paint (g);
            return image;
        };
        auto count = [] (const juce::Image& image, auto keep)
        {
            int n = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    n += keep (image.getPixelAt (x, y)) ? 1 : 0;
            return n;
        };
        const auto white = [] (juce::Colour c) { return c.getARGB() == 0xffffffff; };
        const auto check = drawn (0), warning = drawn (1), cross = drawn (2);
        EXPECT_GT (count (check, white), 50);
        EXPECT_GT (count (warning, white), 50);
        // Check and warning are both white, so only a different number of white pixels shows that
        // they are two different icons.
        EXPECT_NE (count (check, white), count (warning, white));
        EXPECT_EQ (count (cross, white), 0);
        EXPECT_GT (count (cross, isDrawn), 20);
        // Nothing may be drawn in the first 15 columns of pixels of the cell, whichever icon it
        // shows.
        for (const auto& image : {check, warning, cross})
            EXPECT_TRUE (boundsOfPixels (image, isDrawn).getX() >= 15);
    }

    TEST_F (PlaylistComponent_test, columns_header_and_rows_look_as_designed)
    {
        table->loadItems (Playlist ({item (wav ("a.wav", 0.5)),
                                     item (wav ("b.wav", 0.5), {0, 0, 1, 0}),
                                     item (automated ("c.wav", 0.5, 4, 2), {0, 0, 2, 0})}));
        // 767 is the sum of the nine widths below, so no column has to stretch and the file column
        // keeps its 150.
        table->setSize (767, 400);
        settle();
        auto& header = table->playlistTable->getHeader();
        struct Column
        {
            int id, width;
            const char* title;
            const char* tooltip;
        };
        const Column columns[] = {
            {1, 50, "", "indicates the playback status"},
            {2, 150, "AUDIO FILE", "the audio file beeing played back"},
            {3, 55, "3D", "Is there automation?"},
            {4, 126, "START", "when the audio file should be started"},
            {5, 126, "DURATION", "length of the track"},
            {6, 55, "GAIN (dB)", "gain adjustment"},
            {7, 100, "XFORM", "scene transform to use"},
            {8, 55, "DIRECT OUT", "if checked, output audio directly instead of processing it first"},
            {9, 50, "", "delete this entry"}};
        ASSERT_EQ (header.getNumColumns (true), 9);
        for (const auto& column : columns)
        {
            SCOPED_TRACE (column.id);
            EXPECT_EQ (header.getColumnWidth (column.id), column.width);
            EXPECT_EQ (header.getColumnName (column.id), column.title);
            // The cast goes to the tooltip interface because the cells are of different types; a
            // cell that offers no tooltip gives null and fails.
            auto* tip = dynamic_cast<juce::TooltipClient*> (table->playlistTable->getCellComponent (column.id, 0));
            ASSERT_NE (tip, nullptr);
            EXPECT_EQ (tip->getTooltip(), column.tooltip);
        }
        // Only the file column takes more room.
        table->setSize (1000, 400);
        settle();
        // The table grew by 1000 - 767 = 233 pixels, and the file column takes all of them.
        EXPECT_EQ (header.getColumnWidth (2), 150 + 233);
        EXPECT_EQ (header.getColumnWidth (4), 126);
        table->setSize (767, 400);
        settle();

        EXPECT_EQ (table->playlistTable->getHeaderHeight(), 50);
        EXPECT_EQ (table->playlistTable->getRowHeight(), 50);
        EXPECT_EQ (header.getSortColumnId(), 4);
        EXPECT_TRUE (header.isSortedForwards());
        EXPECT_EQ (static_cast<double> (header.getProperties()["fontSize"]), 26.0);
        EXPECT_EQ (static_cast<int> (header.getProperties()["justification"]), 33);

        // Row 0 current, row 1 selected, row 2 neither.
        player->setCurrentItem (table->tableItems[0]);
        table->playlistTable->selectRow (1);
        // The table learns of the current item by asking the player, so the picture may be taken
        // only after that has happened.
        ASSERT_TRUE (wait_until ([&] { return table->model->currentIndex == 0; }));
        settle();
        const auto image = table->createComponentSnapshot (table->getLocalBounds(), true, 1.0f);
        // Right of the short file names, in the file column.
        const int x = 50 + 140;
        // The header takes 50 pixels and each row 50, so row n begins at 50 + 50 * n and 5 lies
        // just inside it. At x = 190 the point is still in the file column, which runs from 50 to
        // 200.
        EXPECT_TRUE (samePixel (image, x, 50 + 5, 0xffcaae15));
        // The selected row shows the accent at half opacity over a dark grey, so the expected
        // colour is blended here in the same way.
        EXPECT_TRUE (samePixel (
            image, x, 100 + 5, juce::Colour (0xff303030).overlaidWith (juce::Colour (0x80caae15)).getARGB()));
        EXPECT_TRUE (samePixel (image, x, 150 + 5, 0xff252525));
        // A second point near the bottom of the same row must match the one near its top, so the
        // fill is even.
        EXPECT_TRUE (samePixel (image, x, 150 + 45, 0xff252525));
        save_screenshot (image, "playlist-table.png");
    }

    TEST_F (PlaylistComponent_test, a_drop_or_a_delete_ends_an_open_edit_and_closes_the_transform_call_out_first)
    {
        // Hides the fixture's member of the same name. Adding the table here takes it out of the
        // fixture's window, and this local window goes before the fixture is torn down, leaving
        // the table without a parent but alive.
        juce::Component window;
        window.setSize (900, 400);
        window.addAndMakeVisible (*table);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);

        const auto a = wav ("a.wav", 1.0);
        table->loadItems (Playlist ({item (a)}));
        settle();
        // Typing into the start of the only row when a file is dropped: the edit goes to its item
        // before the list grows, and the dropped file follows it.
        auto& start = cell<Model::TimecodeEdit> (Model::startColumn, 0);
        start.showEditor();
        ASSERT_NE (start.getCurrentTextEditor(), nullptr);
        start.getCurrentTextEditor()->setText ("0:0:7:0", false);
        table->playlistTable->filesDropped ({wav ("b.wav", 0.5).getFullPathName()}, 0, 0);
        settle();
        // Should an editor still be open, closing it here would write its text now. The checks
        // after it therefore also catch an edit that lands late in the wrong row.
        for (int row = 0; row < 2; ++row)
            if (auto* edit = dynamic_cast<Model::TimecodeEdit*> (table->playlistTable->getCellComponent (4, row)))
                edit->hideEditor (false);
        settle();
        ASSERT_EQ (table->tableItems.size(), 2u);
        EXPECT_EQ (fileNames(), (std::vector<juce::String>{"a", "b"}));
        EXPECT_EQ (table->tableItems[0].start.toString(), "00:00:07:00");
        // The typed start was stored first: 7.00 plus the one second of a.wav gives 8.00. Had the
        // drop been handled before the edit, b would have started at 1.00.
        EXPECT_EQ (table->tableItems[1].start.toString(), "00:00:08:00");

        // The transform call-out of row 1 is open when row 0 goes.
        auto& transform = cell<Model::TransformEdit> (Model::transformColumn, 1);
        transform.triggerClick();
        ASSERT_TRUE (wait_until ([&] { return transform.callOut != nullptr; }));
        // Turns null by itself when the editor is deleted, which is how the case sees that the
        // call-out has closed.
        juce::Component::SafePointer<TransformEditor> editor (transform.editor.getComponent());
        ASSERT_NE (editor, nullptr);
        // Removing row 0 moves b from row 1 to row 0 while its call-out is open, so an editor
        // bound to the old row number would no longer match its item.
        table->deleteRow (0);
        EXPECT_TRUE (wait_until ([&] { return editor == nullptr; })) << "the call-out stayed open";
        // Reached only if the editor is still there: a value is then typed into it, so the check
        // of tx below also tells whether it hits the remaining row.
        if (editor != nullptr)
        {
            editor->cell (6).setText ("3", juce::sendNotificationSync);
            settle();
        }
        ASSERT_EQ (table->tableItems.size(), 1u);
        EXPECT_EQ (table->tableItems[0].transform.tx, 0.0f);
        window.removeFromDesktop();
    }
    // The playing row is lit in the PLAYER page's accent, the colour a tick box is drawn in:
    // there the box and its tick take the row's text colour, elsewhere they keep the accent.
    TEST_F (PlaylistComponent_test, the_direct_out_box_of_the_playing_row_shows_in_the_rows_text_colour)
    {
        // Local to the case, while the table is a member and lives longer, so it has to be taken
        // off the table again before the body ends.
        OrvnAirLookAndFeel playerPage{juce::Colour (0xffcaae15)};
        table->setLookAndFeel (&playerPage);
        auto a = item (wav ("a.wav", 0.5));
        auto b = item (wav ("b.wav", 0.5), {0, 0, 1, 0});
        auto c = item (wav ("c.wav", 0.5), {0, 0, 2, 0});
        // Rows 0 and 2 are ticked, row 0 is the playing one and row 1 the selected one. That
        // leaves row 2 as a plain row to compare with.
        a.directOut = true;
        c.directOut = true;
        table->loadItems (Playlist ({a, b, c}));
        player->setCurrentItem (table->tableItems[0]);
        table->playlistTable->selectRow (1);
        ASSERT_TRUE (wait_until ([&] { return table->model->currentIndex == 0; }));
        settle();
        const auto image = table->createComponentSnapshot (table->getLocalBounds(), true, 1.0f);
        save_screenshot (image, "playlist-direct-out.png");

        // The box's left edge, and how many pixels inside it are the colour (the tick).
        const auto box = [&] (int row)
        {
            auto& toggle = cell<Model::BoolEdit> (Model::directOutColumn, row);
            // Turned into the table's coordinates, which are also the image's, since the snapshot
            // covers the whole table at scale 1.
            const auto bounds = table->getLocalArea (&toggle, toggle.getLocalBounds());
            // The side is three quarters of the height but at most 22: a height of 50 gives 37.5
            // and so 22, with (50 - 22) / 2 = 14 pixels above the box.
            const int size = static_cast<int> (std::min (22.0f, 0.75f * static_cast<float> (bounds.getHeight())));
            return juce::Rectangle<int> (bounds.getX(), bounds.getY() + (bounds.getHeight() - size) / 2, size, size);
        };
        const auto inside = [&] (juce::Rectangle<int> area, juce::uint32 colour)
        {
            int n = 0;
            // Three pixels are left out on each side so that the frame, which has the same colour
            // as the tick, is not counted.
            for (int y = area.getY() + 3; y < area.getBottom() - 3; ++y)
                for (int x = area.getX() + 3; x < area.getRight() - 3; ++x)
                    n += image.getPixelAt (x, y).getARGB() == colour ? 1 : 0;
            return n;
        };
        const auto playing = box (0);
        // The leftmost pixel at half height belongs to the frame, so this checks the box itself
        // and the count after it checks the tick.
        EXPECT_EQ (image.getPixelAt (playing.getX(), playing.getCentreY()).getARGB(), 0xffffffffu);
        EXPECT_GT (inside (playing, 0xffffffffu), 10) << "the tick";
        const auto other = box (2);
        EXPECT_EQ (image.getPixelAt (other.getX(), other.getCentreY()).getARGB(), 0xffcaae15u);
        EXPECT_GT (inside (other, 0xffcaae15u), 10) << "the tick";
        // The table is destroyed only after the local look and feel, so it must not keep pointing
        // to it. An assertion that ends the case early would skip this line.
        table->setLookAndFeel (nullptr);
    }
} // namespace
} // namespace player_page_test
