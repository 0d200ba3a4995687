/*
 * Runs the playlist player under the conditions of live use: blocks on the audio side while
 * timecode, item changes and commands go on around them. One test counts heap allocations made
 * during the blocks; the other sends random commands from the test thread while a second thread
 * processes audio. Both use four short files back to back and share run_block, which loops a
 * stretch of LTC on input 1.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DSP/Player/PlaylistPlayer.h"
#include "common/Allocation_counter.h"
#include "common/Temporary_settings.h"
#include "player/Ltc_signal.h"
#include "player/Player_fixture.h"

namespace player_test
{
namespace
{

    struct Player_threads : ::testing::Test
    {
        orvn_test::Temporary_settings settings;
        juce::TemporaryFile folder_holder;
        juce::File folder;
        Counting_proxies proxies{{0, 3}};
        std::unique_ptr<::PlaylistPlayer> player;
        juce::AudioBuffer<float> input{4, block}, output{4, block};
        std::vector<float> ltc;

        Player_threads()
        {
            folder = folder_holder.getFile();
            folder.createDirectory();
            player = std::make_unique<::PlaylistPlayer> (proxies);
            // Rate first, then block size: the reverse of the order in ::Player::prepareToPlay.
            player->prepareToPlay (device_rate, block);
            Playlist playlist;
            // Short items back to back at 01:00:00:00, so the chase changes items and files end.
            for (int i = 0; i < 4; ++i)
            {
                const auto file = folder.getChildFile ("item " + juce::String (i) + ".wav");
                write_levels_wav (file, 2, 44100.0, 0.3);
                model::SceneAutomation automation;
                add_key_frame (automation, 0.0, {take_source (0, 0.1), take_source (1, -0.1)});
                store_automation (file, automation);
                // The last field of a start is hundredths, so the items begin 0, 0.30, 0.60 and
                // 0.90 s past the hour and last 0.3 s each. The fourth goes straight to the
                // outputs, so both ways of playing are run.
                playlist.add (item_for (file, {1, 0, 0, static_cast<std::uint8_t> (i * 30)}, i == 3));
            }
            player->setPlaylist (playlist);
            // Begins five frames, 0.2 s at 25 fps, before the first item. Three seconds reach well
            // past the end of the last item at 1.2 s, so one pass covers the time before, during
            // and after the list.
            Ltc_signal signal (device_rate, 25.0, {0, 59, 59, 20});
            signal.append_until (ltc, static_cast<std::size_t> (device_rate * 3.0));
        }
        ~Player_threads() override
        {
            // The player goes before the folder, since it has files in there open for reading.
            player.reset();
            folder.deleteRecursively();
        }

        // One block; LTC from the signal's start while `chasing`.
        void run_block (std::size_t index, bool chasing)
        {
            input.clear();
            output.clear();
            if (chasing)
            {
                // The modulus leaves a whole block after any offset, so the copy ends inside the
                // signal. Where it wraps, the timecode jumps back and the chase has to return to
                // the first item.
                const auto offset = (index * block) % (ltc.size() - block);
                input.copyFrom (1, 0, ltc.data() + offset, block);
            }
            player->processBlock (input, output);
        }
    };

    TEST_F (Player_threads, the_audio_thread_allocates_nothing_through_chase_item_changes_and_ends_of_files)
    {
        player->set_ltc_channel (1);
        // With repeat, free running goes round the list instead of stopping after the fourth item,
        // so ends of files keep coming.
        player->set_repeat (true);
        // Warm up: every file once through the read-ahead.
        for (std::size_t i = 0; i < 400; ++i)
        {
            run_block (i, true);
            juce::Thread::sleep (i % 8 == 0 ? 1 : 0);
        }
        std::size_t allocations = 0;
        // What the window went through, seen between its blocks: without these it might
        // have counted nothing but quiet blocks.
        int item_changes = 0;
        int ends_of_files = 0;
        int index = player->currentIndex.load();
        bool ended = false;
        // At least 2,000 blocks, and on until it has seen what it counts: the loader that
        // readies the next item is slower on a loaded or instrumented machine.
        const auto seen_enough = [&] { return item_changes >= 8 && ends_of_files >= 4; };
        for (std::size_t i = 0; i < 2000 || (!seen_enough() && i < 40000); ++i)
        {
            // The chase for a while, then free running to the ends of the files.
            const bool chasing = (i / 500) % 2 == 0;
            if (i % 500 == 0)
            {
                // Given outside the counted scope: these are commands, and only what run_block
                // allocates is held against the audio thread.
                player->set_tc_lock (chasing);
                player->play();
            }
            {
                const orvn_test::Allocation_counter counter;
                run_block (i, chasing);
                allocations += counter.calls();
            }
            if (const int now = player->currentIndex.load(); now != index)
            {
                ++item_changes;
                index = now;
            }
            {
                // The loader may be exchanging the item, so the state is read under the lock.
                // Counting the step from not ended to ended keeps one end from being counted again
                // after later blocks.
                const juce::ScopedLock hold (player->player.lock);
                const bool now = player->player.hasEnded();
                ends_of_files += now && !ended ? 1 : 0;
                ended = now;
            }
            juce::Thread::sleep (i % 8 == 0 ? 1 : 0);
        }
        EXPECT_EQ (allocations, 0u);
        EXPECT_GE (item_changes, 8);
        EXPECT_GE (ends_of_files, 4);
    }

    TEST_F (Player_threads, commands_from_the_message_thread_run_beside_a_running_audio_thread)
    {
        player->set_ltc_channel (1);
        std::atomic<bool> stop{false};
        std::thread audio (
            [&]
            {
                // From here on the fixture's buffers belong to this thread; the test thread sends
                // commands and touches neither of them.
                for (std::size_t i = 0; !stop.load(); ++i)
                {
                    run_block (i, (i / 300) % 2 == 0);
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            });
        // A fixed seed repeats the order of the commands from run to run; how they fall between
        // the blocks still varies.
        juce::Random random (3);
        Playlist playlist = player->getPlaylist();
        for (int i = 0; i < 1000; ++i)
        {
            // nextInt (12) gives 0 to 11, and 11 goes to the default case, which reads the state.
            switch (random.nextInt (12))
            {
            case 0:
                player->play();
                break;
            case 1:
                player->pause();
                break;
            case 2:
                player->stop();
                break;
            case 3:
                player->nextTrack();
                break;
            case 4:
                player->previousTrack();
                break;
            case 5:
                player->setCurrentItem (random.nextInt (4));
                break;
            case 6:
                player->setPosition (random.nextDouble() * 0.3, random.nextBool());
                break;
            case 7:
                player->set_random (random.nextBool());
                break;
            case 8:
                player->set_tc_lock (random.nextBool());
                break;
            case 9:
                player->setPlaylist (playlist);
                break;
            case 10:
                player->set_scrubbing (random.nextBool());
                break;
            default:
                (void)player->state();
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        // The thread works on the player and the buffers, so it is joined before the fixture goes.
        // Where playback ends up is left open: getting here without a hang or a crash is the main
        // result, and the index may not pass the last of the four items.
        stop = true;
        audio.join();
        EXPECT_LE (player->currentIndex.load(), 3);
    }
} // namespace
} // namespace player_test
