// The PLAYER page and its playlist browser over a real playlist player, with playlist and WAV
// files made in temporary folders and the settings in a temporary settings folder.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DSP/Player/PlaylistPlayer.h"
#include "DSP/Player/Playlist_file.h"
#include "UI/Player/PlayerComponent.h"
#include "common/Log_capture.h"
#include "common/Recorded_alerts.h"
#include "common/Temporary_settings.h"
#include "player/Ltc_signal.h"
#include "player/Player_fixture.h"
#include "ui/Message_loop.h"
#include "ui/Player_page_fixture.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Settings_keys.h"

namespace player_tab_test
{
namespace
{
    namespace keys = zk::settings_keys;

    // Stands in for the application around the page. Saving does nothing, and alerts are recorded,
    // so tests can read them and no window waits for an answer.
    struct Page_services : Application_services
    {
        void saveApplicationState() override {}
        zk::Alert_notifier& alerts() override { return recorded; }
        std::atomic<int>& quitBlockers() override { return blockers; }
        Recorded_alerts recorded;
        std::atomic<int> blockers{0};
    };

    struct Host : Player_tab_host
    {
        // Must be declared before the player, which is constructed on it and has to be destroyed
        // first.
        player_test::Counting_proxies proxies;
        // Lives in the host and not in the page, so its playlist survives when a test destroys the
        // page and opens another.
        PlaylistPlayer player{proxies};
        PlaylistPlayer& playlist_player() override { return player; }
    };

    // The condition is tested before the first pump, so one that already holds runs no messages at
    // all. It is also called once more for the return value, so it must be repeatable. After 30
    // seconds the last result is returned and the caller's ASSERT reports the failure.
    bool pump_until (const std::function<bool()>& condition)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + 30000.0;
        while (!condition() && juce::Time::getMillisecondCounterHiRes() < until)
            orvn_test::pump (5);
        return condition();
    }

    // The application-wide settings object, which the fixture's temporary folder keeps away from
    // the user's own. Tests that start from a stored value write it before open(), because the
    // page picks it up when it is built.
    zk::Settings_file& settings()
    {
        return *zk::AppProperties::getInstance()->getUserSettings();
    }

    // Sets the seconds field alone and carries nothing into minutes, so s has to lie between 0 and
    // 59.
    orvn::Timecode seconds (int s)
    {
        orvn::Timecode start;
        start.seconds = static_cast<uint8_t> (s);
        return start;
    }

} // namespace

// Holds one page with everything it leans on. Both test suites below are aliases of this class,
// which gives them their names while they share the set-up.
class Player_tab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = settings_folders.user_folder().getChildFile ("media");
        ASSERT_TRUE (folder.createDirectory());
        for (const auto* name : {"one.wav", "two.wav"})
            player_test::write_levels_wav (folder.getChildFile (name), 2, player_test::device_rate, 0.5);
    }

    void TearDown() override
    {
        // The page goes first, then the loop runs once more, so messages it left behind are
        // handled while the host, services and settings still exist.
        page.reset();
        orvn_test::pump (10);
    }

    PlayerComponent& open()
    {
        // A file browser that cannot be opened: the call is kept and reported as failed.
        page = std::make_unique<PlayerComponent> (services,
                                                  host,
                                                  [this] (const juce::File& file, std::function<void()> failed)
                                                  {
                                                      // The file is noted before the failure is reported,
                                                      // and the report comes within the call, so both
                                                      // results can be checked at once.
                                                      revealed.push_back (file);
                                                      failed();
                                                  });
        // A size is part of the set-up: the page is shown at 1400 by 800, so its lists and table
        // have room for rows.
        window = player_page_test::show_in_window (*page, 1400, 800);
        return *page;
    }

    // A playlist file of the given items in the media folder.
    juce::File write_playlist (const juce::String& name, const Playlist& playlist)
    {
        const auto file = folder.getChildFile (name);
        // An empty text means success. EXPECT lets the helper go on to return the file, so a
        // failed write is reported here even if the test then fails elsewhere too.
        EXPECT_EQ (zk::write_playlist_file (file, playlist), "");
        return file;
    }

    // Deliberately out of order: one.wav starts at 10 seconds and two.wav at 0. The player sorts
    // by start time, so tests find two.wav first, and row 0 is two.wav.
    Playlist two_items() const
    {
        return Playlist ({player_test::item_for (folder.getChildFile ("one.wav"), seconds (10)),
                          player_test::item_for (folder.getChildFile ("two.wav"), seconds (0))});
    }

    juce::String stored_playlist() const { return settings().getValue (keys::last_opened_playlist); }

    // Members are destroyed from the bottom up, so the settings, services and host declared above
    // the page outlive it.
    orvn_test::Temporary_settings settings_folders;
    juce::File folder;
    Page_services services;
    Host host;
    std::vector<juce::File> revealed;
    std::unique_ptr<PlayerComponent> page;
    std::unique_ptr<juce::Component> window;
};

using PlayerComponent = Player_tab;
using PlaylistListPanel = Player_tab;

TEST_F (PlaylistListPanel, first_start_creates_the_playlists_folder_lists_it_empty_and_shows_a_saved_playlist)
{
    auto& tab = open();
    // With no folder stored in the settings, the page falls back to this one and creates it when
    // missing.
    const auto playlists = zk::AppProperties::settings_folder().getChildFile ("Playlists");
    EXPECT_TRUE (playlists.isDirectory());
    auto& panel = tab.getPlaylistListPanel();
    EXPECT_EQ (panel.getFolder(), playlists);
    EXPECT_EQ (panel.getPresetManager().folder, playlists);
    EXPECT_EQ (panel.getPresetManager().promptCaption, "PLAYLIST NAME");
    // Zero files is also what an unfinished listing reports, so the count means something only
    // once loading is over.
    ASSERT_TRUE (pump_until ([&] { return !panel.getDirectoryList().isStillLoading(); }));
    EXPECT_EQ (panel.getDirectoryList().getNumFiles(), 0);

    host.player.setPlaylist (two_items());
    tab.savePreset (playlists.getChildFile ("Evening.ORVNPlaylist"), "Evening");
    // Nobody asks for a rescan here: the list has to notice the saved file by itself.
    ASSERT_TRUE (pump_until ([&] { return panel.getDirectoryList().getNumFiles() == 1; }));
    EXPECT_EQ (panel.getDirectoryList().getFile (0).getFileName(), "Evening.ORVNPlaylist");
    EXPECT_EQ (stored_playlist(), playlists.getChildFile ("Evening.ORVNPlaylist").getFullPathName());
}

TEST_F (PlaylistListPanel, lists_playlist_files_in_any_letter_case_and_never_folders)
{
    // The leading :: reaches the panel's class, since the plain name is the fixture alias in this
    // namespace.
    const ::PlaylistListPanel::PlaylistFileFilter filter;
    // What counts is the last extension, in any letter case: "d" ends in .txt, and the final entry
    // is a name without an extension.
    const struct
    {
        const char* name;
        bool listed;
    } cases[] = {
        {"a.ORVNPlaylist", true},
        {"b.orvnplaylist", true},
        {"c.ORVNPLAYLIST", true},
        {"d.ORVNPlaylist.txt", false},
        {"e.ORVNSettings", false},
        {"ORVNPlaylist", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (filter.isFileSuitable (juce::File ("/tmp").getChildFile (c.name)), c.listed) << c.name;
    EXPECT_FALSE (filter.isDirectorySuitable (folder));

    const auto playlists = folder.getChildFile ("lists");
    // A folder whose name would pass as a playlist, so the listing has to tell it apart by kind.
    // Creating it creates "lists" as well.
    ASSERT_TRUE (playlists.getChildFile ("sub.ORVNPlaylist").createDirectory());
    for (const auto& c : cases)
        ASSERT_TRUE (playlists.getChildFile (c.name).replaceWithText ("<Playlist/>"));
    settings().setValue (keys::playlist_directory, playlists.getFullPathName());

    auto& panel = open().getPlaylistListPanel();
    auto& list = panel.getDirectoryList();
    ASSERT_TRUE (pump_until ([&] { return list.getNumFiles() == 3; }));
    // A second listing finds nothing more.
    const auto listed = list.getListing().listings();
    list.rescan();
    // The higher listing count proves that a new listing took place; without it the finished first
    // one would satisfy the wait at once.
    ASSERT_TRUE (pump_until ([&] { return list.getListing().listings() > listed && !list.isStillLoading(); }));
    juce::StringArray names;
    for (int i = 0; i < panel.getDirectoryList().getNumFiles(); ++i)
        names.add (panel.getDirectoryList().getFile (i).getFileName());
    // Sorted without regard to case, so the comparison does not rest on the order in which the
    // files were found.
    names.sort (true);
    EXPECT_EQ (names.joinIntoString (" "), "a.ORVNPlaylist b.orvnplaylist c.ORVNPLAYLIST");
}

TEST_F (PlaylistListPanel, the_rows_stay_shown_while_a_changed_folder_is_listed_again)
{
    const auto playlists = folder.getChildFile ("many");
    ASSERT_TRUE (playlists.createDirectory());
    constexpr int count = 2000;
    // Zero-padded names of equal length. The content does not matter, as files are listed by name
    // and none of them is loaded here.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (playlists.getChildFile (juce::String::formatted ("%04d.ORVNPlaylist", i)).replaceWithText ("x"));
    settings().setValue (keys::playlist_directory, playlists.getFullPathName());
    auto& list = open().getPlaylistListPanel().getDirectoryList();
    ASSERT_TRUE (pump_until ([&] { return list.getNumFiles() == count; }));

    ASSERT_TRUE (playlists.getChildFile ("new.ORVNPlaylist").replaceWithText ("x"));
    // Holds the lowest row count seen between two pumps. A list that emptied itself before listing
    // again would pull it under 2000.
    int fewest = count;
    ASSERT_TRUE (pump_until (
        [&]
        {
            // The last call sees 2001 rows, and the minimum of that and 2000 is still 2000, so the
            // final check needs no special case.
            fewest = std::min (fewest, list.getNumFiles());
            return list.getNumFiles() == count + 1;
        }));
    EXPECT_EQ (fewest, count);
}

TEST_F (PlaylistListPanel, a_last_opened_playlist_elsewhere_is_listed_selected_and_loaded)
{
    const auto file = write_playlist ("Show.ORVNPlaylist", two_items());
    // Only the last playlist is stored, not a folder, so the panel has to take the folder from the
    // file's path.
    settings().setValue (keys::last_opened_playlist, file.getFullPathName());

    auto& tab = open();
    auto& panel = tab.getPlaylistListPanel();
    EXPECT_EQ (panel.getFolder(), folder);
    EXPECT_EQ (panel.getPresetManager().folder, folder);
    // Building the page only schedules the load. Tests that expect a playlist from the settings
    // must pump before they look at the player.
    EXPECT_EQ (host.player.item_count(), 0) << "loads once the message loop runs";

    ASSERT_TRUE (pump_until ([&] { return host.player.item_count() == 2; }));
    // Waits separately from the load, because the highlight needs the folder's listing, which
    // arrives in its own time.
    ASSERT_TRUE (pump_until ([&] { return panel.getFileList().getNumSelectedFiles() == 1; }));
    EXPECT_EQ (panel.getFileList().getSelectedFile(), file);
    EXPECT_EQ (panel.getPresetManager().currentPresetFile, file);
    EXPECT_EQ (tab.getPlaylistFile(), file);
    const auto loaded = host.player.getPlaylist();
    // The file was written with one.wav first; the player's order by start time puts two.wav at 0
    // seconds ahead of it.
    EXPECT_EQ (loaded[0].audioFile.getFileName(), "two.wav");
    EXPECT_EQ (loaded[1].audioFile.getFileName(), "one.wav");
    // The table holds what the player holds, and the selected row's file shows in TRACK INFO.
    ASSERT_EQ (tab.getPlaylist().tableItems.size(), 2u);
    for (const auto& item : loaded)
        EXPECT_GE (tab.getPlaylist().rowOf (item), 0) << item.audioFile.getFileName();
    // Either file is accepted, so the test does not depend on which row is selected; what counts
    // is that one of the loaded files is shown.
    ASSERT_TRUE (pump_until (
        [&]
        {
            const auto shown = tab.getTrackInfoPanel().getCurrentFile();
            return shown == loaded[0].audioFile || shown == loaded[1].audioFile;
        }));
    EXPECT_TRUE (services.recorded.warnings.empty());

    // Clicking the list's empty part leaves the current playlist selected.
    panel.getFileList().deselectAllFiles();
    EXPECT_EQ (panel.getFileList().getSelectedFile(), file);
}

TEST_F (PlaylistListPanel, a_last_opened_playlist_that_is_a_fifo_loads_nothing_and_is_logged)
{
    const auto fifo = folder.getChildFile ("Pipe.ORVNPlaylist");
    // Opening a FIFO for reading blocks until someone writes to it. The page must look at the kind
    // of file before it reads, or this test would hang instead of failing.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    settings().setValue (keys::last_opened_playlist, fifo.getFullPathName());
    // Two items are already in the player, so a load that went through, even an empty one, would
    // show in the count.
    host.player.setPlaylist (two_items());

    Juce_log_capture log;
    auto& panel = open().getPlaylistListPanel();
    ASSERT_TRUE (pump_until ([&] { return log.count_containing ("is not a regular file") == 1; }));
    // The wait above ends at the first log line; this gives a second attempt time to log again or
    // to change the player.
    orvn_test::pump (50);
    EXPECT_EQ (log.count_containing (fifo.getFullPathName().toStdString()), 1u);
    EXPECT_EQ (host.player.item_count(), 2);
    EXPECT_EQ (panel.getPresetManager().currentPresetFile, juce::File());
    EXPECT_TRUE (services.recorded.warnings.empty());
    // The stored path stays, although nothing could be loaded from it.
    EXPECT_EQ (stored_playlist(), fifo.getFullPathName());
}

TEST_F (PlaylistListPanel, a_double_click_loads_and_the_file_menu_offers_load_and_open_containing_folder)
{
    write_playlist ("First.ORVNPlaylist", two_items());
    // One item against the first playlist's two, so the player's count tells which of them is
    // loaded.
    write_playlist ("Second.ORVNPlaylist", Playlist ({player_test::item_for (folder.getChildFile ("one.wav"))}));
    settings().setValue (keys::playlist_directory, folder.getFullPathName());
    auto& tab = open();
    auto& panel = tab.getPlaylistListPanel();

    panel.fileDoubleClicked (folder.getChildFile ("First.ORVNPlaylist"));
    // A double click loads within the call, so no pump is needed, unlike the load at start.
    EXPECT_EQ (host.player.item_count(), 2);
    panel.fileMenuChosen (::PlaylistListPanel::loadItem, folder.getChildFile ("Second.ORVNPlaylist"));
    EXPECT_EQ (host.player.item_count(), 1);
    EXPECT_EQ (stored_playlist(), folder.getChildFile ("Second.ORVNPlaylist").getFullPathName());

    const auto menu = ::PlaylistListPanel::fileMenu();
    juce::StringArray items;
    // Each entry is written as its ID and text, so the comparison covers the order and the numbers
    // that fileMenuChosen receives.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    EXPECT_EQ (items.joinIntoString ("|"), "1 Load Playlist [RETURN]|2 Open Containing Folder");

    panel.fileMenuChosen (::PlaylistListPanel::revealItem, folder.getChildFile ("First.ORVNPlaylist"));
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_EQ (revealed[0], folder.getChildFile ("First.ORVNPlaylist"));
    // The fixture's file browser reports failure, which has to end in one alert naming the
    // containing folder.
    ASSERT_EQ (services.recorded.warnings.size(), 1u);
    EXPECT_TRUE (services.recorded.warnings[0].second.contains (folder.getFullPathName()));
    EXPECT_EQ (host.player.item_count(), 1) << "nothing loaded";
}

TEST_F (PlaylistListPanel, a_playlist_of_the_current_name_loads_from_another_folder)
{
    // Both files are called Show.ORVNPlaylist, so a check for "already loaded" that compares names
    // alone would skip the second. They differ in item count, two against one.
    const auto here = write_playlist ("Show.ORVNPlaylist", two_items());
    const auto other = folder.getChildFile ("other");
    ASSERT_TRUE (other.createDirectory());
    const auto there = other.getChildFile ("Show.ORVNPlaylist");
    ASSERT_EQ (zk::write_playlist_file (there, Playlist ({player_test::item_for (folder.getChildFile ("one.wav"))})),
               "");
    settings().setValue (keys::playlist_directory, folder.getFullPathName());
    auto& tab = open();
    auto& panel = tab.getPlaylistListPanel();
    panel.fileDoubleClicked (here);
    ASSERT_EQ (host.player.item_count(), 2);

    panel.setFolder (other);
    panel.fileDoubleClicked (there);
    EXPECT_EQ (host.player.item_count(), 1);
    EXPECT_EQ (panel.getPresetManager().currentPresetFile, there);
    EXPECT_EQ (stored_playlist(), there.getFullPathName());
}

TEST_F (PlaylistListPanel, a_listed_playlist_with_its_extension_in_other_letters_loads_now_and_at_the_next_start)
{
    const auto lower = write_playlist ("lower.orvnplaylist", two_items());
    settings().setValue (keys::playlist_directory, folder.getFullPathName());
    auto& panel = open().getPlaylistListPanel();
    // Waits for the listing, so the file loaded below is one the panel itself offers.
    ASSERT_TRUE (pump_until ([&] { return panel.getDirectoryList().getNumFiles() == 1; }));
    ASSERT_EQ (panel.getDirectoryList().getFile (0), lower);

    panel.fileDoubleClicked (lower);
    EXPECT_EQ (host.player.item_count(), 2);
    EXPECT_EQ (panel.getPresetManager().currentPresetFile, lower);
    EXPECT_EQ (stored_playlist(), lower.getFullPathName());

    // The references to the old page and its panel die here, hence the new name for the reopened
    // one. The player is emptied as well, so its two items can only come from the second page's
    // load.
    page.reset();
    host.player.setPlaylist (Playlist{});
    auto& reopened = open().getPlaylistListPanel();
    ASSERT_TRUE (pump_until ([&] { return host.player.item_count() == 2; }));
    EXPECT_EQ (reopened.getPresetManager().currentPresetFile, lower);
    EXPECT_TRUE (services.recorded.warnings.empty());
}

TEST_F (PlayerComponent, tc_switched_on_by_the_player_disables_transport_and_table)
{
    auto& tab = open();
    ASSERT_TRUE (pump_until ([&] { return tab.getTransport().isEnabled() && tab.getPlaylist().isEnabled(); }));

    host.player.set_tc_lock (true); // as "/orvn/player/ltc_sync" 1 does
    // Checked before any pump: the button reads the same value as the player. Enabling and
    // disabling the parts follows later, in the message loop.
    EXPECT_TRUE (tab.getTcLockButton().getToggleState()) << "the button shares the player's value";
    ASSERT_TRUE (pump_until ([&] { return !tab.getTransport().isEnabled() && !tab.getPlaylist().isEnabled(); }));

    // triggerClick only posts the click, so its effect has to be waited for.
    tab.getTcLockButton().triggerClick();
    ASSERT_TRUE (pump_until ([&] { return !host.player.tcLock.load(); }));
    ASSERT_TRUE (pump_until ([&] { return tab.getTransport().isEnabled() && tab.getPlaylist().isEnabled(); }));
    // The default of -1 tells a stored 0 from a value that was not written.
    EXPECT_EQ (settings().getIntValue (keys::player_tc_lock, -1), 0);
}

TEST_F (PlayerComponent, shows_timecode_rate_and_speed_before_any_ltc_and_places_its_parts)
{
    auto& tab = open();
    EXPECT_EQ (tab.getTcLockButton().getButtonText(), "TC");
    ASSERT_TRUE (pump_until ([&] { return tab.getTimecodeLabel().getText() == "00:00:00:00@30.000 X 1.0"; }));

    // The transport takes the bottom 280 pixels, from 800 - 280 = 520. The side panels are 300
    // wide each, and the table gets the 800 between them less a 2 pixel gap on both sides: x =
    // 302, width 796. The TC button starts 50 below the transport's top, and the label follows it
    // directly at 750 + 50 = 800.
    tab.setBounds (0, 0, 1400, 800);
    EXPECT_EQ (tab.getTransport().getBounds(), juce::Rectangle<int> (0, 520, 1400, 280));
    EXPECT_EQ (tab.getTcLockButton().getBounds(), juce::Rectangle<int> (750, 570, 50, 50));
    EXPECT_EQ (tab.getTimecodeLabel().getBounds(), juce::Rectangle<int> (800, 570, 550, 50));
    EXPECT_EQ (tab.getPlaylistListPanel().getBounds(), juce::Rectangle<int> (0, 0, 300, 520));
    EXPECT_EQ (tab.getTrackInfoPanel().getBounds(), juce::Rectangle<int> (1100, 0, 300, 520));
    EXPECT_EQ (tab.getPlaylist().getBounds(), juce::Rectangle<int> (302, 0, 796, 520));
}

TEST_F (PlayerComponent, shows_the_timecode_rate_and_speed_of_25_fps_ltc_on_the_players_input)
{
    auto& tab = open();
    // The test takes the audio thread's part: it prepares the player and feeds the blocks itself,
    // with no messages handled in between.
    host.player.prepareToPlay (player_test::device_rate, player_test::block);
    host.player.set_ltc_channel (0);
    std::vector<float> ltc;
    player_test::Ltc_signal signal (player_test::device_rate, 25.0, {10, 0, 0, 0});
    // Two seconds: the rate is known once the frame numbers have passed a second.
    signal.append_until (ltc, static_cast<std::size_t> (2.0 * player_test::device_rate));
    juce::AudioBuffer<float> input (2, player_test::block), output (2, player_test::block);
    // Feeds whole blocks only; a remainder shorter than a block is left out.
    for (std::size_t fed = 0; fed + player_test::block <= ltc.size(); fed += player_test::block)
    {
        // The copy below fills channel 0 alone, so clearing keeps channel 1 silent and the
        // timecode on the chosen channel.
        input.clear();
        output.clear();
        input.copyFrom (0, 0, ltc.data() + fed, player_test::block);
        host.player.processBlock (input, output);
    }
    const auto decoded = host.player.currentTimecode();
    // Two seconds at 25 frames run from 10:00:00:00 to 10:00:01:24. Frame 20 or later means the
    // decoder kept up to within a few frames of the end.
    ASSERT_EQ (decoded.hours, 10);
    ASSERT_EQ (decoded.seconds, 1);
    ASSERT_GE (decoded.frames, 20);
    // Built from the decoded value, because the exact last frame depends on where decoding stands
    // when the signal stops.
    const auto expected = decoded.toString() + "@25.000 X 1.0";
    EXPECT_TRUE (pump_until ([&] { return tab.getTimecodeLabel().getText() == expected; }))
        << tab.getTimecodeLabel().getText() << " instead of " << expected;
}

TEST_F (PlayerComponent, a_save_writes_the_players_sorted_order)
{
    auto& tab = open();
    host.player.setPlaylist (two_items());
    const auto file = folder.getChildFile ("Sorted.ORVNPlaylist");
    tab.savePreset (file, "Sorted");

    // Read back from disk, so the order checked is the one in the file and not the one in the
    // player.
    const auto read = zk::read_playlist_file (file);
    ASSERT_EQ (read.failure, "");
    ASSERT_EQ (read.playlist.size(), 2u);
    EXPECT_EQ (read.playlist[0].audioFile.getFileName(), "two.wav");
    EXPECT_EQ (read.playlist[1].audioFile.getFileName(), "one.wav");
    EXPECT_EQ (stored_playlist(), file.getFullPathName());
}

TEST_F (PlayerComponent, a_failed_save_alerts_and_remembers_nothing)
{
    const auto kept = write_playlist ("Kept.ORVNPlaylist", two_items());
    settings().setValue (keys::last_opened_playlist, kept.getFullPathName());
    auto& tab = open();
    // The first playlist has to be fully loaded before the failed save, or the checks at the end
    // could not tell "kept" from "not loaded yet".
    ASSERT_TRUE (pump_until ([&] { return host.player.item_count() == 2; }));

    // A folder that cannot exist: its parent is a file.
    const auto target = folder.getChildFile ("one.wav").getChildFile ("Lost.ORVNPlaylist");
    tab.savePreset (target, "Lost");
    ASSERT_EQ (services.recorded.warnings.size(), 1u);
    EXPECT_TRUE (services.recorded.warnings[0].second.startsWith ("Could not save playlist Lost: "))
        << services.recorded.warnings[0].second;
    // Something must follow the prefix: the alert has to give the reason as well as the name.
    EXPECT_GT (services.recorded.warnings[0].second.length(), juce::String ("Could not save playlist Lost: ").length());
    EXPECT_FALSE (target.exists());
    // A failed save leaves both memories alone, the stored path for the next start and the bar's
    // current file.
    EXPECT_EQ (stored_playlist(), kept.getFullPathName());
    EXPECT_EQ (tab.getPlaylistListPanel().getPresetManager().currentPresetFile, kept);
}

TEST_F (PlayerComponent, a_broken_playlist_alerts_and_keeps_the_one_in_use_while_an_empty_one_loads)
{
    const auto kept = write_playlist ("Kept.ORVNPlaylist", two_items());
    settings().setValue (keys::last_opened_playlist, kept.getFullPathName());
    auto& tab = open();
    ASSERT_TRUE (pump_until ([&] { return host.player.item_count() == 2; }));
    auto& bar = tab.getPlaylistListPanel().getPresetManager();

    // Each case has to fail as a whole. "Cut" ends inside a tag, after an item that already names
    // a file. "Binary" is 4 stray bytes and the 11 characters of a valid empty playlist, 15 in
    // all, so good XML after junk is not enough.
    const struct
    {
        const char* name;
        std::string content;
    } broken[] = {
        {"Cut", "<Playlist><PlaylistItem start=\"0:0:1:0\" audioFile=\"one.wav\""},
        {"Text", "not a playlist at all"},
        {"Empty", ""},
        {"Binary", std::string ("\x01\x02\xff\xfe<Playlist/>", 15)},
    };
    for (const auto& c : broken)
    {
        SCOPED_TRACE (c.name);
        // Cleared for each case, so the count of one and entry 0 belong to the file just tried.
        services.recorded.warnings.clear();
        const auto file = folder.getChildFile (juce::String (c.name) + ".ORVNPlaylist");
        // Writing no bytes would delete the file instead.
        ASSERT_TRUE (c.content.empty() ? file.create().wasOk()
                                       : file.replaceWithData (c.content.data(), c.content.size()));
        tab.getPlaylistListPanel().fileDoubleClicked (file);
        ASSERT_EQ (services.recorded.warnings.size(), 1u);
        const auto message = services.recorded.warnings[0].second;
        EXPECT_TRUE (message.startsWith ("Could not read playlist " + juce::String (c.name) + ": ")) << message;
        // The player, the table, the stored path and the bar must all still agree on the old
        // playlist; a load that changed any of them before parsing succeeded would fail here.
        EXPECT_EQ (host.player.item_count(), 2);
        EXPECT_EQ (tab.getPlaylist().tableItems.size(), 2u);
        EXPECT_EQ (stored_playlist(), kept.getFullPathName());
        EXPECT_EQ (bar.currentPresetFile, kept);
    }

    const auto empty = folder.getChildFile ("Nothing.ORVNPlaylist");
    // Unlike a file of no bytes, an empty Playlist element is valid. It replaces the playlist in
    // use with nothing and is remembered like any other.
    ASSERT_TRUE (empty.replaceWithText ("<Playlist/>"));
    services.recorded.warnings.clear();
    tab.getPlaylistListPanel().fileDoubleClicked (empty);
    EXPECT_TRUE (services.recorded.warnings.empty());
    EXPECT_EQ (host.player.item_count(), 0);
    EXPECT_EQ (tab.getPlaylist().tableItems.size(), 0u);
    EXPECT_EQ (stored_playlist(), empty.getFullPathName());
}

// Each way of loading reads the file once: a child it doesn't know is named once in the log,
// and the bar's rescans after it load nothing again.
TEST_F (PlayerComponent, a_playlist_with_an_unknown_child_is_read_and_logged_once_per_load)
{
    const auto bogus = [this] (const juce::String& name)
    {
        const auto file = folder.getChildFile (name + ".ORVNPlaylist");
        // Written as text, since a playlist saved from a Playlist object has no place for a child
        // of an unknown kind. The item beside it must still load, which is why the player is
        // expected to hold one.
        EXPECT_TRUE (file.replaceWithText ("<Playlist><Bogus/><PlaylistItem audioFile=\"one.wav\"/></Playlist>"));
        return file;
    };
    const auto atStart = bogus ("AtStart");
    const auto clicked = bogus ("Clicked");
    const auto picked = bogus ("Picked");
    settings().setValue (keys::playlist_directory, folder.getFullPathName());
    settings().setValue (keys::last_opened_playlist, atStart.getFullPathName());

    // Starts before the page is opened, so the lines of the load at start are captured too.
    Juce_log_capture log;
    auto& tab = open();
    auto& panel = tab.getPlaylistListPanel();
    auto& bar = panel.getPresetManager();
    // Serves all three ways of loading. It waits for the file, forces three rescans, then expects
    // a single log line, and clears the log so the next load starts from zero.
    const auto loadedOnceAfterRescans = [&] (const juce::File& file)
    {
        EXPECT_TRUE (pump_until ([&] { return tab.getPlaylistFile() == file; }));
        for (int rescan = 0; rescan < 3; ++rescan)
        {
            // Calls the bar's timer directly, so the rescans happen now and in a known number.
            bar.timerCallback();
            orvn_test::pump (50);
        }
        EXPECT_EQ (log.count_containing ("unhandled child type :Bogus"), 1u);
        EXPECT_EQ (host.player.item_count(), 1);
        EXPECT_EQ (bar.currentPresetFile, file);
        log.lines.clear();
    };
    {
        SCOPED_TRACE ("the last playlist, at start");
        loadedOnceAfterRescans (atStart);
        EXPECT_EQ (bar.presetComboBox->getText(), "AtStart");
    }
    {
        SCOPED_TRACE ("a double click in the list");
        panel.fileDoubleClicked (clicked);
        loadedOnceAfterRescans (clicked);
    }
    {
        SCOPED_TRACE ("picked from the bar's menu");
        // The entry is found by its text, so its place in the menu does not matter. Only "Picked"
        // matches, so one selection is made.
        for (int i = 0; i < bar.presetComboBox->getNumItems(); ++i)
            if (bar.presetComboBox->getItemText (i) == "Picked")
                bar.presetComboBox->setSelectedItemIndex (i, juce::sendNotificationSync);
        loadedOnceAfterRescans (picked);
    }
}

// A playlist loaded under a selection that stays on row 0 fires no selection change: TRACK
// INFO must follow the row's new file, and SAVE write to it, or show nothing for no row.
TEST_F (PlayerComponent, track_info_shows_the_selected_row_of_each_loaded_playlist_and_nothing_for_an_empty_one)
{
    const auto three = folder.getChildFile ("three.wav");
    player_test::write_levels_wav (three, 2, player_test::device_rate, 0.5);
    const auto first = write_playlist ("First.ORVNPlaylist", two_items());
    const auto second = write_playlist ("Second.ORVNPlaylist", Playlist ({player_test::item_for (three, seconds (0))}));
    const auto empty = folder.getChildFile ("Empty.ORVNPlaylist");
    ASSERT_TRUE (empty.replaceWithText ("<Playlist/>"));
    settings().setValue (keys::playlist_directory, folder.getFullPathName());
    auto& tab = open();
    auto& info = tab.getTrackInfoPanel();
    auto& table = *tab.getPlaylist().playlistTable;

    tab.getPlaylistListPanel().fileDoubleClicked (first);
    ASSERT_EQ (table.getSelectedRow (0), 0);
    // two.wav starts at 0 seconds, so it sorts into row 0 ahead of one.wav.
    EXPECT_EQ (info.getCurrentFile(), folder.getChildFile ("two.wav"));

    tab.getPlaylistListPanel().fileDoubleClicked (second);
    // The row number is the same as before while the file behind it is another, which is the case
    // this test is about.
    ASSERT_EQ (table.getSelectedRow (0), 0);
    EXPECT_EQ (info.getCurrentFile(), three);
    EXPECT_TRUE (info.getSaveButton().isEnabled());
    // The bytes of the former row's file are kept, so a save that went to the old target would
    // show as a difference.
    juce::MemoryBlock two_before;
    folder.getChildFile ("two.wav").loadFileAsData (two_before);
    for (auto* label : info.getValueLabels())
        if (label->getName() == "INAM")
            label->setText ("Third", juce::sendNotification);
    info.getSaveButton().triggerClick();
    // Reads the tag from the file on disk, not from the panel. The click is only posted, so the
    // write comes some time after it.
    ASSERT_TRUE (pump_until (
        [&] {
            return zk::read_track_metadata (three).getChildWithProperty ("name", "INAM")["value"].toString() == "Third";
        }));
    // Waits until the panel has finished writing, so the next playlist is not loaded in the middle
    // of a save.
    ASSERT_TRUE (pump_until ([&] { return !info.isWriting(); }));
    juce::MemoryBlock two_after;
    folder.getChildFile ("two.wav").loadFileAsData (two_after);
    EXPECT_EQ (two_after, two_before) << "the file of the playlist before is left alone";

    tab.getPlaylistListPanel().fileDoubleClicked (empty);
    // With no row there is no target: the file is cleared, SAVE is disabled, and no label may keep
    // a value of the last track.
    EXPECT_EQ (info.getCurrentFile(), juce::File());
    EXPECT_FALSE (info.getSaveButton().isEnabled());
    for (auto* label : info.getValueLabels())
        EXPECT_EQ (label->getText(), "") << label->getName();
    EXPECT_TRUE (services.recorded.warnings.empty());
}

// The browser's rows are its folder's playlists by name: one that comes to sort above the
// loaded playlist moves the names down, and the highlight must move with its name.
TEST_F (PlaylistListPanel, the_highlight_stays_on_the_loaded_playlist_when_a_new_one_sorts_above_it)
{
    write_playlist ("B.ORVNPlaylist", two_items());
    const auto loaded = write_playlist ("C.ORVNPlaylist", two_items());
    settings().setValue (keys::playlist_directory, folder.getFullPathName());
    auto& panel = open().getPlaylistListPanel();
    auto& list = panel.getDirectoryList();
    // B and C now stand in rows 0 and 1, with the playlist to be loaded in row 1.
    ASSERT_TRUE (pump_until ([&] { return list.getNumFiles() == 2 && !list.isStillLoading(); }));
    panel.getFileList().setSelectedFile (loaded);
    panel.fileDoubleClicked (loaded);
    ASSERT_EQ (panel.getFileList().getSelectedFile(), loaded);

    // The rows become A, B, C. A highlight kept by row number would stay on row 1 and so move to
    // B.
    write_playlist ("A.ORVNPlaylist", two_items());
    ASSERT_TRUE (pump_until ([&] { return list.getNumFiles() == 3 && !list.isStillLoading(); }));
    // Gives a late change of selection time to happen before the final look.
    orvn_test::pump (50);
    EXPECT_EQ (panel.getFileList().getSelectedFile(), loaded);
    // Exactly one row, so C was not just added to a highlight left behind on B.
    EXPECT_EQ (panel.getFileList().getNumSelectedFiles(), 1);
}
} // namespace player_tab_test
