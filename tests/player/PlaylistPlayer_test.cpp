/*
 * Tests the playlist from its pure helpers up to the whole player. The first tests cover the map
 * from time to item, the choice of the next track and finding an item again after an edit, none of
 * which needs audio. The PlaylistPlayer fixture then plays real files block by block, giving the
 * loader's thread time between blocks, and Ltc_chase builds on it by feeding encoded timecode so
 * that the player follows it. Settings go to temporary storage, and the player is destroyed before
 * the folder it reads from.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "DSP/Player/PlaylistPlayer.h"
#include "DSP/Player/Start_time_map.h"
#include "DSP/Player/Track_order.h"
#include "common/Temporary_settings.h"
#include "osc/Osc_test_support.h"
#include "player/Ltc_signal.h"
#include "player/Player_fixture.h"
#include "zk_utils/AppProperties.h"

namespace player_test
{
namespace
{

    TEST (Start_time_map, the_time_map_finds_the_item_that_plays_at_each_time)
    {
        struct Case
        {
            const char* what;
            std::vector<double> starts, durations;
            std::vector<std::pair<double, int>> expected;
            // A playlist whose map this one replaces.
            std::vector<double> earlier_starts = {}, earlier_durations = {};
        };
        // An end is exclusive, so the second item of the first case is over at exactly 20. Time
        // before the first start belongs to the first item, a gap gives -1, and an overlap goes to
        // the later item without returning to the earlier one.
        const std::vector<Case> cases{
            {"back to back", {0, 10}, {10, 10}, {{-5, 0}, {9.99, 0}, {10, 1}, {19.99, 1}, {20, -1}, {100, -1}}},
            {"the second starts before the first ends", {0, 5}, {10, 10}, {{4.9, 0}, {5, 1}, {14.9, 1}, {15, -1}}},
            {"a gap between", {0, 20}, {10, 5}, {{9.9, 0}, {12, -1}, {20, 1}, {25, -1}}},
            {"no items", {}, {}, {{0, -1}}},
            {"an unreadable file lasts no time", {3, 8}, {0, 2}, {{3, 0}, {5, 0}, {8, 1}, {10, -1}}},
            {"replaced playlist", {100}, {10}, {{5, 0}, {15, 0}, {100, 0}, {109.9, 0}, {110, -1}}, {0, 10}, {10, 10}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            Start_time_map map (c.earlier_starts, c.earlier_durations);
            // Assigning over a map that already holds entries shows whether anything of the
            // earlier playlist survives; for most cases the earlier one is simply empty.
            map = Start_time_map (c.starts, c.durations);
            for (const auto& [time, index] : c.expected)
                EXPECT_EQ (map.item_at (time), index) << "at " << time;
            // Only the starts and ends of these items remain.
            for (const auto& [time, index] : map.entries())
            {
                // Exact comparison works because the entries are expected to carry the very starts
                // given, or sums computed just as in the loop below.
                const bool a_start = std::find (c.starts.begin(), c.starts.end(), time) != c.starts.end() && index >= 0;
                bool an_end = false;
                for (std::size_t i = 0; i < c.starts.size(); ++i)
                    an_end = an_end || (index == -1 && time == c.starts[i] + std::max (c.durations[i], 0.0));
                EXPECT_TRUE (a_start || an_end) << "entry at " << time << " for " << index;
            }
        }
        // The fourth field of a start is hundredths of a second.
        EXPECT_DOUBLE_EQ (start_sort_key ({0, 0, 1, 50}), 1.5);
        // 1 h + 2 min + 3 s = 3600 + 120 + 3 = 3723 s, and the 4 adds 0.04 s. Read as frames at 25
        // fps it would add 0.16.
        EXPECT_DOUBLE_EQ (start_sort_key ({1, 2, 3, 4}), 3723.04);
    }

    TEST (Start_time_map, a_long_playlist_with_shared_starts_and_overlaps_maps_as_the_rule_says)
    {
        // The rule for each time: the last item started at or before it plays (under the index
        // of the first item with that start) until its end; one of no length until the next
        // start, unless it is the last; before every start the first item.
        juce::Random random (11);
        std::vector<double> starts, durations;
        double start = 0;
        for (int i = 0; i < 2000; ++i)
        {
            // Steps of 0, 1 or 2 seconds make about a third of the neighbours share a start.
            // Durations run from -1 to 3, so some items have no length, some overlap the next and
            // some leave a gap.
            start += random.nextInt (3);
            starts.push_back (start);
            durations.push_back (random.nextInt (5) - 1);
        }
        const Start_time_map map (starts, durations);
        // Starts and ends fall on whole seconds, so half-second steps test the boundaries and the
        // time between them. Six seconds past the last start lie beyond its longest possible end
        // of three.
        for (double t = -1; t < start + 6; t += 0.5)
        {
            int expected = 0;
            if (t >= starts.front())
            {
                // k is the last item started at or before t, and `first` the first item sharing
                // its start. With two items at 2 s and t = 2.5, k is the second and sets the end,
                // but the expected index is that of the first.
                const auto k =
                    static_cast<std::size_t> (std::upper_bound (starts.begin(), starts.end(), t) - starts.begin() - 1);
                const auto first = std::lower_bound (starts.begin(), starts.end(), starts[k]) - starts.begin();
                const double end = starts[k] + std::max (durations[k], 0.0);
                // k is the last item with its start, so if another follows it starts later. An
                // item of no length therefore holds until then, and the last item of the list does
                // not.
                const bool no_length_before_another = end == starts[k] && k + 1 < starts.size();
                expected = t < end || no_length_before_another ? static_cast<int> (first) : -1;
            }
            ASSERT_EQ (map.item_at (t), expected) << "at " << t;
        }
    }

    TEST (Track_order, next_and_previous_go_in_order_or_at_random_and_wrap_only_with_repeat)
    {
        juce::Random random (5);
        struct Case
        {
            int current, count;
            bool repeat;
            int next, previous;
        };
        // The fields are current, count, repeat, next, previous. At the last of three items, next
        // gives -1 without repeat and 0 with it; at the first, previous gives -1 or 2. A single
        // item with repeat is its own neighbour, and an empty list gives -1 either way.
        for (const auto& c : {Case{0, 3, false, 1, -1},
                              Case{2, 3, false, -1, 1},
                              Case{2, 3, true, 0, 1},
                              Case{0, 3, true, 1, 2},
                              Case{0, 0, true, -1, -1},
                              Case{-1, 0, false, -1, -1},
                              Case{0, 1, true, 0, 0}})
        {
            EXPECT_EQ (next_track_index (c.current, c.count, false, c.repeat, random), c.next)
                << c.current << "/" << c.count;
            EXPECT_EQ (previous_track_index (c.current, c.count, false, c.repeat, random), c.previous)
                << c.current << "/" << c.count;
        }
        for (int i = 0; i < 50; ++i)
        {
            // Random choice needs no repeat to give an answer: a list of one yields that item, and
            // four items yield any index from 0 to 3. The generator decides, so the test checks
            // the range over 50 rounds. An empty list still gives -1.
            EXPECT_EQ (next_track_index (0, 1, true, false, random), 0);
            const int picked = next_track_index (1, 4, true, false, random);
            EXPECT_TRUE (picked >= 0 && picked < 4);
            EXPECT_EQ (next_track_index (0, 0, true, true, random), -1);
        }
    }

    TEST (Playlist, an_item_is_found_again_after_rows_around_it_or_its_own_start_or_gain_changed)
    {
        const auto file = [] (const char* name) { return juce::File ("/media").getChildFile (name); };
        const auto at = [&] (const char* name, int second, double gain = 1.0)
        {
            auto item = item_for (file (name), {0, 0, static_cast<uint8_t> (second), 0});
            item.gain = gain;
            return item;
        };
        const Playlist abcd ({at ("a.wav", 0), at ("b.wav", 10), at ("c.wav", 20), at ("d.wav", 30)});
        struct Case
        {
            const char* what;
            int index;
            Playlist after;
            int expected;
        };
        // An unchanged item is found wherever it moved to. An item whose own start or gain was
        // edited is still recognised while it is the one row that changed and keeps its file. With
        // a and b both changed there is no telling which row is which, and the answer is -1, as it
        // is for a row now holding another file.
        const std::vector<Case> cases{
            {"a row above removed", 2, Playlist ({at ("b.wav", 10), at ("c.wav", 20), at ("d.wav", 30)}), 1},
            {"a row above moved below",
             2,
             Playlist ({at ("b.wav", 10), at ("c.wav", 20), at ("d.wav", 30), at ("a.wav", 40)}),
             1},
            {"a row added above",
             1,
             Playlist ({at ("e.wav", 0), at ("a.wav", 0), at ("b.wav", 10), at ("c.wav", 20), at ("d.wav", 30)}),
             2},
            {"its own start moved it down",
             1,
             Playlist ({at ("a.wav", 0), at ("c.wav", 20), at ("d.wav", 30), at ("b.wav", 40)}),
             3},
            {"its own gain changed",
             1,
             Playlist ({at ("a.wav", 0), at ("b.wav", 10, 0.5), at ("c.wav", 20), at ("d.wav", 30)}),
             1},
            {"it was removed", 3, Playlist ({at ("a.wav", 0), at ("b.wav", 10), at ("c.wav", 20)}), -1},
            {"another file took its place",
             1,
             Playlist ({at ("a.wav", 0), at ("x.wav", 10), at ("c.wav", 20), at ("d.wav", 30)}),
             -1},
            {"two rows changed",
             1,
             Playlist ({at ("a.wav", 5), at ("b.wav", 15), at ("c.wav", 20), at ("d.wav", 30)}),
             -1},
            {"no current item", -1, abcd, -1},
            {"an index past the list", 4, abcd, -1},
            {"an empty list", 0, Playlist{}, -1},
        };
        for (const auto& c : cases)
            EXPECT_EQ (index_after_change (abcd, c.index, c.after), c.expected) << c.what;
        // File names are case-sensitive here: another letter case is another file.
        EXPECT_EQ (index_after_change (Playlist ({at ("a.wav", 0)}), 0, Playlist ({at ("A.WAV", 0)})), -1);
    }

    // Named for the suite; the class under test is ::PlaylistPlayer.
    struct PlaylistPlayer : ::testing::Test
    {
        // Declared first, so the temporary settings are in place before a player reads its
        // switches and are still there when the last player stores them.
        orvn_test::Temporary_settings settings;
        juce::TemporaryFile folder_holder;
        juce::File folder;
        Counting_proxies proxies{{0, 1, 2}};
        std::unique_ptr<::PlaylistPlayer> player;
        juce::AudioBuffer<float> input{8, block}, output{8, block};

        PlaylistPlayer()
        {
            folder = folder_holder.getFile();
            folder.createDirectory();
            make_player();
        }
        ~PlaylistPlayer() override
        {
            player.reset();
            folder.deleteRecursively();
        }

        void make_player()
        {
            // The old player goes before the new one is built, so two of them do not share the
            // proxies, and what the old one saves on its way out is there for the new one to read.
            player.reset();
            player = std::make_unique<::PlaylistPlayer> (proxies);
            player->prepareToPlay (device_rate, block);
        }

        juce::File take (const juce::String& name, double seconds, int channels = 2)
        {
            const auto file = folder.getChildFile (name);
            write_levels_wav (file, channels, device_rate, seconds);
            model::SceneAutomation automation;
            std::vector<model::Source> sources;
            for (int k = 0; k < channels; ++k)
                sources.push_back (take_source (k, 0.1 * k));
            // One source per channel, so a file with the default two channels adds two entries to
            // the three proxies while it plays and has its scene.
            add_key_frame (automation, 0.0, sources);
            store_automation (file, automation);
            return file;
        }

        void run_block()
        {
            input.clear();
            output.clear();
            player->processBlock (input, output);
        }

        // Runs blocks, pausing between them so the loader can open files, until `done` or thirty
        // seconds by the clock: a count of blocks ran out first on a loaded machine.
        bool run_until (const std::function<bool()>& done)
        {
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;
            for (int i = 0; juce::Time::getMillisecondCounterHiRes() < deadline; ++i)
            {
                if (done())
                    return true;
                run_block();
                juce::Thread::sleep (i % 4 == 0 ? 1 : 0);
            }
            // Asked once more after the deadline, since the last block run may have been the one
            // that brought it about.
            return done();
        }
    };

    TEST_F (PlaylistPlayer, next_and_previous_on_an_empty_playlist_with_repeat_or_random_do_nothing)
    {
        player->set_repeat (true);
        // Random and repeat would both produce an index from a list that has items. They are tried
        // together first, then repeat alone, as the two take different ways to the next track.
        player->set_random (true);
        player->setPlaylist (Playlist{});
        player->nextTrack();
        player->previousTrack();
        player->set_random (false);
        player->nextTrack();
        player->previousTrack();
        run_block();
        EXPECT_EQ (player->item_count(), 0);
        EXPECT_FALSE (player->playing.load());
    }

    TEST_F (PlaylistPlayer, one_item_with_repeat_plays_again_from_its_start)
    {
        player->set_repeat (true);
        player->setPlaylist (Playlist ({item_for (take ("loop.wav", 0.1))}));
        player->play();
        ASSERT_TRUE (player->player.waitForReadAhead (10000));
        double furthest = 0.0;
        bool wrapped = false;
        ASSERT_TRUE (run_until (
            [&]
            {
                const double position = player->player.position_seconds();
                // A step back of more than 0.05 s from the furthest point counts as the wrap; in a
                // file of 0.1 s smaller wobbles of the position do not. The loop ends at the first
                // sight of it, which is why the position can still be expected below 0.05 s
                // afterwards.
                wrapped = wrapped || position < furthest - 0.05;
                furthest = std::max (furthest, position);
                return wrapped;
            }));
        EXPECT_TRUE (player->playing.load());
        EXPECT_EQ (player->currentIndex.load(), 0);
        EXPECT_LT (player->player.position_seconds(), 0.05);
    }

    TEST_F (PlaylistPlayer, the_last_item_without_repeat_stops_at_its_start_and_gives_the_proxies_back)
    {
        player->setPlaylist (
            Playlist ({item_for (take ("a.wav", 0.1), {0, 0, 0, 0}), item_for (take ("b.wav", 0.1), {0, 0, 1, 0})}));
        player->setCurrentItem (1);
        player->play();
        ASSERT_TRUE (player->player.waitForReadAhead (10000));
        run_block();
        // Three proxies and the two sources of b.wav. The count is taken while the item plays, so
        // the return to three at the end shows that something was really withdrawn.
        EXPECT_EQ (proxies.size(), 5u);
        ASSERT_TRUE (run_until ([&] { return !player->playing.load(); }));
        // Stopping at the end of the list keeps the last item current and rewinds it, so pressing
        // play again starts this item and not the first.
        EXPECT_EQ (player->currentIndex.load(), 1);
        EXPECT_EQ (player->player.read_position(), 0);
        EXPECT_EQ (proxies.size(), 3u);
    }

    // On Linux "A.wav" and "a.wav" are two files: moving from one to the other opens it.
    TEST_F (PlaylistPlayer, names_that_differ_only_in_letter_case_are_different_files)
    {
        player->setPlaylist (
            Playlist ({item_for (take ("A.wav", 1.0), {0, 0, 0, 0}), item_for (take ("a.wav", 1.0), {0, 0, 1, 0})}));
        // Going there and back opens both files after the other. The opening may finish on the
        // loader's thread, so the name is waited for while blocks run.
        for (const int index : {0, 1, 0})
        {
            player->setCurrentItem (index);
            ASSERT_TRUE (
                run_until ([&] { return player->player.currentFile().endsWith (index == 0 ? "/A.wav" : "/a.wav"); }))
                << "item " << index << " plays " << player->player.currentFile();
        }
    }

    TEST_F (PlaylistPlayer, the_end_of_an_item_starts_the_next_unless_single_track_is_on)
    {
        for (const bool single : {false, true})
        {
            SCOPED_TRACE (single ? "single track" : "continuous");
            player->playSingleTrackValue = single ? 1 : 0;
            // A juce::Value normally tells its listeners later, through the message loop, which
            // this test does not run. The synchronous message makes the player take the switch
            // over before the playlist is set.
            player->playSingleTrackValue.getValueSource().sendChangeMessage (true);
            player->setPlaylist (Playlist (
                {item_for (take ("first.wav", 0.1), {0, 0, 0, 0}), item_for (take ("second.wav", 1.0), {0, 0, 2, 0})}));
            player->setCurrentItem (0);
            player->play();
            ASSERT_TRUE (player->player.waitForReadAhead (10000));
            ASSERT_TRUE (run_until ([&] { return player->currentIndex.load() == 1; }));
            EXPECT_TRUE (player->player.currentFile().endsWith ("second.wav"));
            // In both modes the second item becomes the current one with its file open. Single
            // track differs in that playback stops there and waits for the next play.
            EXPECT_EQ (player->playing.load(), !single);
        }
    }

    TEST_F (PlaylistPlayer, a_direct_out_item_adds_to_the_outputs_and_leaves_the_inputs)
    {
        player->setPlaylist (Playlist ({item_for (take ("direct.wav", 1.0, 3), {}, true)}));
        player->play();
        ASSERT_TRUE (player->player.waitForReadAhead (10000));
        for (int i = 0; i < 4; ++i)
        {
            for (int c = 0; c < input.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (input.getWritePointer (c), 0.5f, block);
            output.clear();
            player->processBlock (input, output);
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR (output.getSample (c, block - 1), level_of (c), 1.0e-4) << "output " << c;
        // The file has three channels, so output 3 is the first that must stay untouched.
        EXPECT_EQ (output.getMagnitude (3, 0, block), 0.0f);
        for (int c = 0; c < input.getNumChannels(); ++c)
            EXPECT_EQ (input.getSample (c, block - 1), 0.5f) << "input " << c;
        // The take has automation with three sources, yet an item sent straight to the outputs
        // publishes none of them.
        EXPECT_EQ (proxies.size(), 3u);
    }

    TEST_F (PlaylistPlayer, the_switches_are_stored_and_read_back_by_the_next_player)
    {
        auto* stored = zk::AppProperties::getInstance()->getUserSettings();
        EXPECT_FALSE (player->random.load());
        EXPECT_EQ (player->ltcChannel.load(), -1);
        // Toggled as fast as OSC can: the last value is the one that stays.
        for (int i = 0; i < 301; ++i)
            player->set_random (i % 2 == 0);
        player->set_repeat (true);
        player->set_tc_lock (true);
        player->set_ltc_channel (3);
        player->playSingleTrackValue = 1;
        player->playSingleTrackValue.getValueSource().sendChangeMessage (true);
        // The default of -7 is a value no switch takes, so a key that was not stored cannot pass
        // for a 0 or a 1.
        EXPECT_EQ (stored->getIntValue ("playerRandom", -7), 1);
        EXPECT_EQ (stored->getIntValue ("playerRepeat", -7), 1);
        EXPECT_EQ (stored->getIntValue ("playerTCLock", -7), 1);
        EXPECT_EQ (stored->getIntValue ("playerLTCChannel", -7), 3);
        EXPECT_EQ (stored->getIntValue ("playerPlaySingleTrack", -7), 1);

        // Saved when the player goes, and read from the file by the next one.
        player.reset();
        // Deleting the instance drops the values held in memory, so the next player has to get
        // them from the saved file. `stored` belongs to the old instance and may not be used after
        // this.
        zk::AppProperties::deleteInstance();
        make_player();
        EXPECT_TRUE (player->random.load());
        EXPECT_TRUE (player->repeat.load());
        EXPECT_TRUE (player->tcLock.load());
        EXPECT_TRUE (player->playSingleTrack.load());
        EXPECT_EQ (player->ltcChannel.load(), 3);
        EXPECT_EQ (static_cast<int> (player->ltcChannelValue.getValue()), 3);
    }

    TEST_F (PlaylistPlayer, the_playlist_is_kept_by_start_and_its_entries_carry_the_facts_gathered_when_it_was_set)
    {
        const auto late = take ("late.wav", 0.5, 3);
        const auto early = take ("early.wav", 0.25, 2);
        // Given with the later item first: 1.50 s before 1.40 s. The player sorts by start, so
        // late.wav has to come out as entry 1, with its three channels showing that the facts
        // moved along with the file.
        player->setPlaylist (Playlist ({item_for (late, {0, 0, 1, 50}), item_for (early, {0, 0, 1, 40})}));
        const auto sorted = player->getPlaylist();
        ASSERT_EQ (sorted.size(), 2u);
        EXPECT_EQ (sorted[0].audioFile, early);
        // The argument is an upper limit on the entries returned; a longer list is cut to it.
        const auto entries = player->playlist (1000);
        ASSERT_EQ (entries.size(), 2u);
        EXPECT_EQ (entries[1].name, "late");
        EXPECT_EQ (entries[1].channels, 3);
        EXPECT_EQ (entries[1].automation_sources, 3);
        EXPECT_TRUE (entries[1].has_automation);
        EXPECT_NEAR (entries[1].duration, 0.5f, 1.0e-3f);
        EXPECT_EQ (entries[1].start, (orvn::Timecode{0, 0, 1, 50}));
        // The first item was made current and left at its start.
        EXPECT_EQ (player->currentIndex.load(), 0);
        EXPECT_TRUE (player->player.currentFile().endsWith ("early.wav"));
        EXPECT_FALSE (player->playing.load());
    }
    TEST_F (PlaylistPlayer, a_long_playlist_is_set_with_the_facts_of_its_first_files_and_the_rest_come_as_they_are_read)
    {
        const auto file = take ("one.wav", 0.25, 2);
        constexpr std::size_t count = 5000;
        std::vector<PlaylistItem> items;
        // All rows name the same short file, so a single take serves 5000 entries; the seconds
        // wrap at 60 to stay valid, which gives many rows the same start.
        for (std::size_t i = 0; i < count; ++i)
            items.push_back (item_for (file, {0, 0, static_cast<uint8_t> (i % 60), 0}));
        player->setPlaylist (Playlist (items));

        // The message thread went on before the later files were read: their facts are shown by it.
        EXPECT_TRUE (player->readingFacts());
        auto entries = player->playlist (count);
        ASSERT_EQ (entries.size(), count);
        EXPECT_EQ (entries.front().channels, 2);
        EXPECT_TRUE (entries.front().has_automation);
        EXPECT_EQ (entries.back().channels, 0) << "not read on the message thread";
        EXPECT_EQ (entries.back().duration, 0.0f);

        // Pumping the message loop delivers what the reading has gathered; without it the wait
        // would run out with the facts still missing.
        ASSERT_TRUE (orvn::testing::pump_until ([&] { return !player->readingFacts(); }, 60000));
        entries = player->playlist (count);
        ASSERT_EQ (player->playlist (10).size(), 10u);
        for (std::size_t i = 0; i < count; ++i)
        {
            ASSERT_EQ (entries[i].channels, 2) << i;
            ASSERT_NEAR (entries[i].duration, 0.25f, 1.0e-3f) << i;
            ASSERT_EQ (entries[i].automation_sources, 2) << i;
        }
        // The facts reach the playlist itself too, not just the entries made for display.
        EXPECT_EQ (player->getPlaylist()[count - 1].cachedProperties.numChannels, 2u);
    }

    TEST_F (PlaylistPlayer, rows_removed_or_moved_above_the_playing_item_leave_it_playing_where_it_was)
    {
        const auto a = take ("a.wav", 2.0), b = take ("b.wav", 2.0), c = take ("c.wav", 2.0), d = take ("d.wav", 2.0);
        player->setPlaylist (Playlist ({item_for (a, {0, 0, 0, 0}),
                                        item_for (b, {0, 0, 2, 0}),
                                        item_for (c, {0, 0, 4, 0}),
                                        item_for (d, {0, 0, 6, 0})}));
        player->setCurrentItem (2);
        player->play();
        // Past 0.2 s a restart from the beginning would show as a position below `before`.
        ASSERT_TRUE (run_until ([&] { return player->player.position_seconds() > 0.2; }));

        // a deleted, then b's start moved past d: c is row 1, then row 0.
        const std::vector<std::pair<Playlist, int>> edits{
            {Playlist ({item_for (b, {0, 0, 2, 0}), item_for (c, {0, 0, 4, 0}), item_for (d, {0, 0, 6, 0})}), 1},
            {Playlist ({item_for (b, {0, 0, 9, 0}), item_for (c, {0, 0, 4, 0}), item_for (d, {0, 0, 6, 0})}), 0}};
        for (const auto& [edit, row] : edits)
        {
            const double before = player->player.position_seconds();
            player->setPlaylist (edit);
            EXPECT_TRUE (player->player.currentFile().endsWith ("c.wav")) << player->player.currentFile();
            EXPECT_EQ (player->currentIndex.load(), row);
            EXPECT_TRUE (player->playing.load());
            EXPECT_GE (player->player.position_seconds(), before) << "not started again";
            run_block();
        }
    }

    TEST_F (PlaylistPlayer, deleting_the_playing_last_item_stops_it_and_makes_the_first_item_current)
    {
        const auto a = take ("a.wav", 2.0), b = take ("b.wav", 2.0);
        player->setPlaylist (Playlist ({item_for (a, {0, 0, 0, 0}), item_for (b, {0, 0, 2, 0})}));
        player->setCurrentItem (1);
        player->play();
        // Five entries mean that b.wav is playing with its two sources published, so the edit hits
        // an item in full use.
        ASSERT_TRUE (run_until ([&] { return proxies.size() == 5u; }));

        player->setPlaylist (Playlist ({item_for (a, {0, 0, 0, 0})}));
        EXPECT_TRUE (player->player.currentFile().endsWith ("a.wav")) << player->player.currentFile();
        EXPECT_EQ (player->currentIndex.load(), 0);
        EXPECT_FALSE (player->playing.load());
        EXPECT_EQ (player->player.read_position(), 0);
        // The blocks give the audio side the chance to withdraw the sources of the file that was
        // playing before the edit; after that the three proxies remain.
        for (int i = 0; i < 4; ++i)
            run_block();
        EXPECT_EQ (proxies.size(), 3u) << "the removed file's sources are gone";
    }

    // The chase: LTC made by libltc's encoder arrives on input 0.
    struct Ltc_chase : PlaylistPlayer
    {
        // The whole signal so far, with `fed` marking how much of it the player has had. Tests
        // append a stretch and feed it, then append the next, so timecode, silence and jumps
        // follow one another without a break in the audio.
        std::vector<float> ltc;
        std::size_t fed = 0;

        Ltc_chase()
        {
            player->set_ltc_channel (0);
            player->set_tc_lock (true);
        }

        // LTC encoded for `encoded_rate`: played at the device's rate it runs that much faster.
        void add_ltc (orvn::Timecode from, double seconds, double encoded_rate = device_rate, double fps = 25.0)
        {
            // At 25 fps a frame encoded for 48000 Hz is 1920 samples long, and one encoded for
            // 48000 / 1.1 about 1745. Played at 48000 Hz the second kind passes 1.1 times as fast.
            // `seconds` counts device time, so 3 s of it then hold 3.3 s of timecode.
            Ltc_signal signal (encoded_rate, fps, from);
            signal.append_until (ltc, ltc.size() + static_cast<std::size_t> (seconds * device_rate));
        }
        void add_silence (double seconds)
        {
            ltc.resize (ltc.size() + static_cast<std::size_t> (seconds * device_rate), 0.0f);
        }

        // Plays what was added, a block at a time.
        void feed()
        {
            // Whole blocks only: a shorter rest stays in `ltc` and goes out at the front of the
            // next feed.
            for (; fed + block <= ltc.size(); fed += block)
            {
                input.clear();
                output.clear();
                input.copyFrom (0, 0, ltc.data() + fed, block);
                // In real time the reading thread keeps ahead; here the blocks come faster.
                if (player->playing.load())
                    player->player.waitForReadAhead (10000);
                player->processBlock (input, output);
                // The player blanks the LTC input after reading it, so the timecode itself does
                // not go on to be heard. This is checked for every block of every chase test.
                EXPECT_EQ (input.getMagnitude (0, 0, block), 0.0f);
            }
        }
    };

    TEST_F (Ltc_chase, timecode_before_the_first_item_plays_it_from_a_negative_position)
    {
        player->setPlaylist (Playlist ({item_for (take ("hour.wav", 20.0), {1, 0, 0, 0})}));
        add_ltc ({0, 59, 50, 0}, 2.0);
        feed();
        EXPECT_EQ (player->currentIndex.load(), 0);
        EXPECT_TRUE (player->playing.load());
        // Two seconds from 0:59:50 reach 0:59:52, eight seconds before the item's start at
        // 1:00:00. The item counts as playing at -8 s, so it comes in on time once the timecode
        // gets there.
        EXPECT_NEAR (player->player.position_seconds(), -8.0, 0.1);
        const auto decoded = player->ltcState.load();
        EXPECT_EQ (decoded.frame_rate, 25.0);
        EXPECT_NEAR (decoded.speed, 1.0, 0.01);
        EXPECT_EQ (player->currentTimecode(), decoded.timecode);
        // The 50 frames end with 0:59:51:24, so 51 is the second of the last whole frame although
        // two seconds were fed.
        EXPECT_EQ (decoded.timecode.seconds, 51);
    }

    TEST_F (Ltc_chase, a_cut_signal_pauses_after_half_a_second_and_timecode_back_resumes_without_a_seek)
    {
        player->setPlaylist (Playlist ({item_for (take ("hour.wav", 20.0), {1, 0, 0, 0})}));
        add_ltc ({1, 0, 1, 0}, 2.0);
        feed();
        ASSERT_TRUE (player->playing.load());
        EXPECT_NEAR (player->player.position_seconds(), 3.0, 0.1);

        add_silence (0.6);
        feed();
        EXPECT_FALSE (player->playing.load());
        const double paused = player->player.position_seconds();
        // The item ran on for the half second in which the signal might have come back, from 3.0
        // to 3.5 s, and stopped there although the silence lasted 0.6 s.
        EXPECT_NEAR (paused, 3.5, 0.1);

        // 0.1 s of drift: it plays on from where it paused.
        add_ltc ({1, 0, 3, 15}, 0.2);
        feed();
        EXPECT_TRUE (player->playing.load());
        const double moved = player->player.position_seconds() - paused;
        EXPECT_GT (moved, 0.08);
        // The timecode begins at 3 s and 15 frames = 3.6 s, 0.1 s ahead of the item. A seek would
        // take up that gap and add about 0.3 s in all over this stretch, so staying under 0.2 s
        // shows there was none.
        EXPECT_LT (moved, 0.2);
    }

    // Read for a while without the chase, the rate is settled; the chase switched on just after
    // the timecode turned slower takes the new rate from its first whole second, not its second.
    TEST_F (Ltc_chase, a_chase_switched_on_reads_the_rate_afresh)
    {
        player->set_tc_lock (false);
        add_ltc ({10, 0, 0, 0}, 2.0, device_rate, 30.0);
        feed();
        ASSERT_EQ (player->ltcState.load().frame_rate, 30.0);
        add_ltc ({10, 0, 2, 0}, 0.2);
        feed();
        player->set_tc_lock (true);
        // From frame 5 the second is full after 20 frames, 0.8 s in, so 0.9 s of signal contains a
        // single change of second. A reader that still needed a second one to give up 30 would
        // fail.
        add_ltc ({10, 0, 2, 5}, 0.9);
        feed();
        EXPECT_EQ (player->ltcState.load().frame_rate, 25.0);
    }

    TEST_F (Ltc_chase, timecode_after_the_last_item_stops_the_player)
    {
        player->setPlaylist (Playlist ({item_for (take ("short.wav", 5.0), {1, 0, 0, 0})}));
        add_ltc ({1, 0, 2, 0}, 1.0);
        feed();
        EXPECT_TRUE (player->playing.load());
        // The item lasts from 1:00:00 to 1:00:05, so this stretch lies behind its end. The player
        // stops and rewinds instead of following the timecode into nothing.
        add_ltc ({1, 0, 10, 0}, 1.0);
        feed();
        EXPECT_FALSE (player->playing.load());
        EXPECT_EQ (player->player.read_position(), 0);
    }

    TEST_F (Ltc_chase, the_chase_moves_to_the_item_of_the_timecode_once_the_loader_opened_it)
    {
        player->setPlaylist (Playlist (
            {item_for (take ("one.wav", 5.0), {1, 0, 0, 0}), item_for (take ("two.wav", 5.0), {1, 0, 10, 0})}));
        // 1:00:11 belongs to the second item, while the first is the one opened when the playlist
        // was set. This stretch makes the chase ask for the other file, which is opened beside the
        // blocks and not within one.
        add_ltc ({1, 0, 11, 0}, 0.5);
        feed();
        // The loader is done once the item is the current one too, not only its file open.
        ASSERT_TRUE (run_until (
            [&] { return player->player.currentFile().endsWith ("two.wav") && player->currentIndex.load() == 1; }));
        // Picks the timecode up at 11.52 s and ends near 12.5 s, so the item that starts at 10 s
        // should be about 2.5 s in.
        add_ltc ({1, 0, 11, 13}, 1.0);
        feed();
        EXPECT_EQ (player->currentIndex.load(), 1);
        EXPECT_TRUE (player->playing.load());
        // The chase keeps within half a second of the timecode.
        EXPECT_NEAR (player->player.position_seconds(), 2.5, 0.55);
    }

    TEST_F (Ltc_chase, timecode_running_fast_makes_the_speed_stage_play_the_item_as_fast)
    {
        player->setPlaylist (Playlist ({item_for (take ("fast.wav", 20.0), {1, 0, 0, 0})}));
        EXPECT_EQ (player->player.speed_ratio(), 1.0);
        add_ltc ({1, 0, 2, 0}, 3.0, device_rate / 1.1);
        feed();
        ASSERT_TRUE (player->playing.load());
        EXPECT_NEAR (player->ltcState.load().speed, 1.1, 0.01);
        EXPECT_NEAR (player->player.speed_ratio(), 1.1, 0.01) << "the stage follows, not only the measurement";

        // Over two more seconds the item moves on as far as the timecode does, not as the device's clock.
        const double before = player->player.position_seconds();
        const auto first = player->currentTimecode();
        // The first stretch covered 3.3 s of timecode and ended near 5.3 s; this one goes on from
        // 5 s and 8 frames = 5.32 s, close enough that no seek is called for.
        add_ltc ({1, 0, 5, 8}, 2.0, device_rate / 1.1);
        feed();
        const auto last = player->currentTimecode();
        // The frame numbers are made signed first, since the later one can be the smaller. From
        // 5:06 to 7:11 this gives 2 + 5 / 25 = 2.2 s. Both times lie in the same minute, so
        // minutes are left out.
        const double timecode_moved =
            (last.seconds - first.seconds) + (static_cast<int> (last.frames) - static_cast<int> (first.frames)) / 25.0;
        EXPECT_NEAR (timecode_moved, 2.2, 0.06);
        EXPECT_NEAR (player->player.position_seconds() - before, timecode_moved, 0.06);
        EXPECT_NEAR (player->player.speed_ratio(), 1.1, 0.01);
    }

    TEST_F (Ltc_chase, switching_the_chase_off_plays_on_at_normal_speed)
    {
        player->setPlaylist (Playlist ({item_for (take ("fast.wav", 20.0), {1, 0, 0, 0})}));
        add_ltc ({1, 0, 2, 0}, 3.0, device_rate / 1.1);
        feed();
        ASSERT_NEAR (player->player.speed_ratio(), 1.1, 0.01);

        player->set_tc_lock (false);
        player->play();
        const double before = player->player.position_seconds();
        // Silence on the LTC input would make the chase pause after half a second. A full second
        // played at normal speed shows that the chase no longer has a say.
        add_silence (1.0);
        feed();
        EXPECT_EQ (player->player.speed_ratio(), 1.0);
        EXPECT_TRUE (player->playing.load());
        EXPECT_NEAR (player->player.position_seconds() - before, 1.0, 0.01);
    }

    TEST_F (Ltc_chase, an_item_starting_at_hundredths_plays_at_the_timecode_less_its_start)
    {
        // Starts count in hundredths and timecode in frames: 50 here is half a second, so the item
        // starts at 1.5 s and timecode 0:00:04:00 lies 2.5 s into it.
        player->setPlaylist (Playlist ({item_for (take ("cue.wav", 20.0), {0, 0, 1, 50})}));
        add_ltc ({0, 0, 4, 0}, 1.0);
        feed();
        ASSERT_TRUE (player->playing.load());
        const auto timecode = player->currentTimecode();
        const double seconds = timecode.minutes * 60.0 + timecode.seconds + timecode.frames / 25.0;
        // Makes sure that most of the second fed was decoded, so the comparison below is not made
        // against an early frame.
        ASSERT_GT (seconds, 4.5);
        // The last frame decoded ends up to a frame and a block before the audio fed.
        EXPECT_NEAR (player->player.position_seconds(), seconds - 1.5, 0.1);
    }

    TEST_F (Ltc_chase, a_replaced_playlist_leaves_nothing_of_the_earlier_one_to_chase_or_list)
    {
        player->setPlaylist (Playlist ({item_for (take ("old.wav", 5.0), {1, 0, 10, 0})}));
        player->setPlaylist (Playlist ({item_for (take ("new.wav", 5.0), {0, 30, 0, 0})}));
        const auto listed = player->playlist (1000);
        ASSERT_EQ (listed.size(), 1u);
        EXPECT_EQ (listed[0].name, "new");

        // Timecode of the earlier item lies after the end of the new one: nothing plays.
        add_ltc ({1, 0, 11, 0}, 1.0);
        feed();
        EXPECT_FALSE (player->playing.load());
        EXPECT_EQ (player->player.read_position(), 0);

        add_ltc ({0, 30, 1, 0}, 1.0);
        feed();
        EXPECT_TRUE (player->playing.load());
        EXPECT_EQ (player->currentIndex.load(), 0);
        EXPECT_TRUE (player->player.currentFile().endsWith ("new.wav"));
        EXPECT_NEAR (player->player.position_seconds(), 2.0, 0.1);
    }

    TEST_F (Ltc_chase, the_ltc_input_is_silent_and_decoded_also_without_the_chase)
    {
        player->set_tc_lock (false);
        player->setPlaylist (Playlist ({item_for (take ("any.wav", 5.0), {1, 0, 0, 0})}));
        add_ltc ({10, 0, 0, 0}, 1.0);
        feed();
        // The timecode is read for display while the chase is off, and it neither starts the item
        // nor moves it; feed() checks at the same time that the input is blanked.
        EXPECT_FALSE (player->playing.load());
        EXPECT_EQ (player->currentTimecode().hours, 10);
        EXPECT_EQ (player->currentTimecode().seconds, 0);
        // One second at 25 fps holds frames 0 to 24. The last few may still be in the decoder, so
        // 20 is asked for and not 24.
        EXPECT_GE (player->currentTimecode().frames, 20);
    }
} // namespace
} // namespace player_test
