/*
 * Tests the player of a single item, with the test standing on the audio side: it opens a file,
 * asks for play, waits until the read-ahead has data, then takes the player's lock and runs
 * processBlock block by block. Results are read from the levels in the target buffer and from the
 * sources published through the counting proxies, which start with three entries. Automation is
 * either stored beforehand or written as encoded bytes beside the file; in the second case it
 * arrives on the loader's thread and the test has to poll for it.
 */
#include <gtest/gtest.h>

#include "DSP/Player/Automation_codec.h"
#include "DSP/Player/Player.h"
#include "common/Log_capture.h"
#include "orvn_math/Matrix44f.h"
#include "player/Crafted_audio_headers.h"
#include "player/Player_fixture.h"

namespace player_test
{
namespace
{

    // Named for the suite; the class under test is ::Player.
    struct Player : ::testing::Test
    {
        // The temporary file lends its unique path. The constructor makes a directory there, and
        // the destructor deletes it with what the tests wrote into it.
        juce::TemporaryFile folder_holder;
        juce::File folder;
        // Channels 0, 4 and 2 are in use before the player starts. The highest one counts, not the
        // last in the list or the number of proxies, so a take's first channel goes to input 4 + 1
        // = 5. Declared before the player, which is built on it and is destroyed first.
        Counting_proxies proxies{{0, 4, 2}};
        ::Player player{proxies};
        // Sixteen channels leave room for the proxies' inputs and for silent ones above a take, so
        // that audio landing in the wrong place shows.
        juce::AudioBuffer<float> target{16, block};

        Player()
        {
            folder = folder_holder.getFile();
            folder.createDirectory();
            player.prepareToPlay (block, device_rate);
        }
        ~Player() override { folder.deleteRecursively(); }

        juce::File wav (const juce::String& name, int channels, double seconds, double rate = 44100.0)
        {
            const auto file = folder.getChildFile (name);
            write_levels_wav (file, channels, rate, seconds);
            return file;
        }

        void run_blocks (int count)
        {
            for (int i = 0; i < count; ++i)
            {
                // A cleared buffer per block: what level_at reads afterwards comes from the last
                // block alone, not from a sum with earlier ones.
                target.clear();
                // Block_lock can come back without the lock when another thread has it. Nothing
                // should compete for it at this point in these tests, so a miss counts as a
                // failure and not as a block to retry.
                const ::Player::Block_lock hold (player);
                EXPECT_TRUE (hold.held());
                player.processBlock (target);
            }
        }

        // The level a target channel carries at the end of the last block.
        float level_at (int channel) const { return target.getSample (channel, block - 1); }

        void play_from_start()
        {
            player.play();
            // The levels of the first blocks can be relied on once the reading thread has data. A
            // fatal failure here returns from this helper, not from the calling test, which then
            // goes on to its own checks.
            ASSERT_TRUE (player.waitForReadAhead (10000));
        }
    };

    TEST_F (Player, a_take_plays_on_inputs_above_the_proxies_and_its_sources_are_published_after_them_moved_by_the_item)
    {
        const auto audio = wav ("take.wav", 4, 2.0);
        model::SceneAutomation automation;
        add_key_frame (
            automation, 0.0, {take_source (0, 0.1), take_source (1, 0.2), take_source (2, 0.3), take_source (3, 0.4)});
        store_automation (audio, automation);
        auto item = item_for (audio);
        // The expected positions below go through the matrix of this same transform. The test
        // therefore pins that the transform is applied to the published sources, not which way a
        // turn runs.
        item.transform.tx = 0.5f;
        item.transform.rz = 90.0f;

        player.open (item);
        EXPECT_FALSE (player.playing.load());
        EXPECT_EQ (player.read_position(), 0);
        play_from_start();
        run_blocks (8);

        // Proxies on 0, 4 and 2: the take's channel 0 lands on input 5, its first source is proxy 3.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (level_at (5 + k), level_of (k), 1.0e-3) << "file channel " << k;
        // Inputs 0 to 4 lie at or below the highest proxy channel, and 9 is the first one above
        // the take (5 + 4). Neither side may receive anything.
        for (int c : {0, 1, 2, 3, 4, 9})
            EXPECT_NEAR (level_at (c), 0.0f, 1.0e-6) << "input " << c;

        ASSERT_EQ (proxies.size(), 7u);
        const auto matrix = item.transform.toOpenGL();
        for (int k = 0; k < 4; ++k)
        {
            // The take's sources follow the three proxies, so source k is found at 3 + k, and the
            // list holds 3 + 4 = 7 entries.
            const auto published = proxies.state (static_cast<std::size_t> (3 + k));
            EXPECT_EQ (published.channel, 5 + k);
            // Compared as C strings because a published name can be longer than its text: bytes
            // after the first NUL do not count.
            EXPECT_STREQ (published.name.c_str(), ("Take " + std::to_string (k + 1)).c_str());
            const auto expected = zk::math::transform_point (matrix, Vec3f (0.1f * (k + 1), 0.25f, -0.5f));
            EXPECT_NEAR (published.position.x, expected.x, 1.0e-3);
            EXPECT_NEAR (published.position.y, expected.y, 1.0e-3);
            EXPECT_NEAR (published.position.z, expected.z, 1.0e-3);
        }

        // Stopping withdraws the four sources at once, without a further block, and rewinds the
        // item.
        player.stop();
        EXPECT_EQ (proxies.size(), 3u);
        EXPECT_EQ (player.read_position(), 0);
    }

    TEST_F (Player, an_item_whose_automation_moves_more_than_256_sources_cannot_be_opened_and_the_log_says_why)
    {
        // The two sides of the limit: 256 sources in a frame must still open, 257 must be refused.
        for (const int count : {256, 257})
        {
            SCOPED_TRACE (count);
            const auto audio = wav ("crowd" + std::to_string (count) + ".wav", 2, 1.0);
            std::vector<model::Source> crowd;
            // Alternating between channels 0 and 1 keeps the sources on channels the file has, so
            // their number is what decides between the two runs.
            for (int k = 0; k < count; ++k)
                crowd.push_back (take_source (k % 2, 0.1));
            model::SceneAutomation automation;
            add_key_frame (automation, 0.0, crowd);
            // Written as another program would: read through the decoder, not the recorder's entry.
            const auto bytes = zk::encode_automation (automation);
            ASSERT_TRUE (automation_file_for (audio).replaceWithData (bytes.data(), bytes.size()));

            // Set up before the open, since the refusal is logged from the loader's thread at a
            // time of its own. A new capture per count keeps the messages of the two files apart.
            Juce_log_capture log;
            player.open (item_for (audio));
            // The automation is decoded after the open, on the loader's thread.
            if (count <= 256)
            {
                // One key frame was written, so a count of 1 means that the automation has
                // arrived.
                ASSERT_TRUE (within_a_while ([&] { return player.automation_frame_count() == 1; }));
                EXPECT_EQ (player.currentFile(), audio.getFullPathName());
                EXPECT_EQ (log.count_containing ("cannot open"), 0u) << log.text();
            }
            else
            {
                // The refusal shows after open() has returned: the file counts as open until its
                // decode fails, and then the name becomes empty. That is why this is polled for.
                ASSERT_TRUE (within_a_while ([&] { return player.currentFile().isEmpty(); }));
                EXPECT_EQ (
                    log.count_containing ("cannot open " + audio.getFullPathName().toStdString() +
                                          ": its automation cannot decode: a frame holds 257 sources (at most 256)"),
                    1u)
                    << log.text();
            }
        }
    }

    TEST (Player_slow_automation, an_automation_slow_to_decode_holds_no_opener_and_plays_or_refuses_the_file_once_in)
    {
        juce::TemporaryFile folder_holder;
        const auto folder = folder_holder.getFile();
        ASSERT_TRUE (folder.createDirectory());
        for (const int count : {4, 257})
        {
            SCOPED_TRACE (count);
            const auto audio = folder.getChildFile ("slow" + juce::String (count) + ".wav");
            write_levels_wav (audio, 2, 44100.0, 2.0);
            std::vector<model::Source> sources;
            for (int k = 0; k < count; ++k)
                sources.push_back (take_source (k % 2, 0.1));
            model::SceneAutomation automation;
            add_key_frame (automation, 0.0, sources);
            const auto bytes = zk::encode_automation (automation);
            ASSERT_TRUE (automation_file_for (audio).replaceWithData (bytes.data(), bytes.size()));

            // The decode ends only when the test lets it: whatever the machine's speed, the
            // opener has given up waiting by then.
            juce::WaitableEvent decoded;
            // The decoder handed to the player below runs on the loader's thread and uses
            // `decoded`. The event and the proxies are declared before the player, so they are
            // destroyed after it.
            Counting_proxies proxies{{0, 4, 2}};
            ::Player player{proxies,
                            [&decoded] (const juce::File& file, const std::atomic<bool>& cancel)
                            {
                                // Waiting a millisecond at a time lets the loop notice `cancel` as
                                // well, so a player that gives the file up does not depend on the
                                // event being signalled.
                                while (!decoded.wait (1) && !cancel.load())
                                {
                                }
                                return Automation_loader::decode_cached (file, cancel);
                            }};
            player.prepareToPlay (block, device_rate);
            Juce_log_capture log;
            player.open (item_for (audio));
            // open() has come back although the decode is still held up: the file is already the
            // current one, with no automation frame yet.
            EXPECT_EQ (player.currentFile(), audio.getFullPathName());
            EXPECT_EQ (player.automation_frame_count(), 0);

            // Without its scene the file does not play yet.
            player.play();
            ASSERT_TRUE (player.waitForReadAhead (10000));
            juce::AudioBuffer<float> target{16, block};
            // Four blocks as the audio thread runs them: only with the player's lock, which the
            // loader's thread still holds a moment after the automation it handed over shows.
            const auto run_blocks = [&]
            {
                // A try that misses the lock sleeps 10 ms and does not count as a block. 3000
                // tries give the loader about 30 seconds to let go, and on success exactly four
                // blocks have been processed.
                int held = 0;
                for (int tries = 0; held < 4 && tries < 3000; ++tries)
                {
                    const ::Player::Block_lock hold (player);
                    if (!hold.held())
                    {
                        juce::Thread::sleep (10);
                        continue;
                    }
                    target.clear();
                    player.processBlock (target);
                    ++held;
                }
                ASSERT_EQ (held, 4);
            };
            run_blocks();
            EXPECT_EQ (player.read_position(), 0);
            // getMagnitude with two arguments looks at all channels, so this asks for silence on
            // the whole buffer, not just on channel 0.
            EXPECT_EQ (target.getMagnitude (0, block), 0.0f);

            decoded.signal();
            const auto waited = [] (auto done) { return within_a_while (done); };
            if (count <= 256)
            {
                ASSERT_TRUE (waited ([&] { return player.automation_frame_count() == 1; }));
                run_blocks();
                EXPECT_GT (player.read_position(), 0);
                EXPECT_EQ (proxies.size(), 3u + 4u);
                EXPECT_EQ (log.count_containing ("cannot open"), 0u) << log.text();
            }
            else
            {
                ASSERT_TRUE (waited ([&] { return player.currentFile().isEmpty(); }));
                EXPECT_EQ (
                    log.count_containing ("cannot open " + audio.getFullPathName().toStdString() +
                                          ": its automation cannot decode: a frame holds 257 sources (at most 256)"),
                    1u)
                    << log.text();
                // play() was called earlier, and these blocks run after the file was dropped: the
                // player has to get through them with no item and no channels.
                run_blocks();
                EXPECT_EQ (player.channel_count(), 0u);
            }
        }
    }

    TEST_F (Player, seeking_back_rebuilds_the_sources_from_the_key_frame_at_or_before_the_new_time)
    {
        const auto audio = wav ("moves.wav", 1, 3.0);
        model::SceneAutomation automation;
        add_key_frame (automation, 0.0, {take_source (0, 0.1)});
        model::SourceDiff move;
        move.source_index = 0;
        model::Position far;
        far.x = 0.75;
        far.y = 0.25;
        far.z = -0.5;
        move.__set_full_position (far);
        // The key frame at 0 s puts the source at x = 0.1, and this change at 1 s moves it to
        // 0.75. A change holds the new value and not the old one, so going back across it means
        // starting again from the key frame.
        automation.frames[0.0].diffs[1.0].push_back (move);
        store_automation (audio, automation);
        player.open (item_for (audio));
        play_from_start();

        const auto x_after_seek_to = [&] (double seconds)
        {
            player.setPosition (seconds, true);
            // One block is enough to publish the sources of the new time. Index 3 is the take's
            // single source, after the three proxies.
            run_blocks (1);
            return proxies.state (3).position.x;
        };
        // 2.0 s lies after the change, 0.5 s before it and 1.5 s after it again. The second seek
        // has to lose the change, and the third has to apply it once more.
        EXPECT_NEAR (x_after_seek_to (2.0), 0.75, 1.0e-3);
        EXPECT_NEAR (x_after_seek_to (0.5), 0.1, 1.0e-3);
        EXPECT_NEAR (x_after_seek_to (1.5), 0.75, 1.0e-3);
    }

    TEST_F (Player, channels_past_the_hundred_and_twenty_eighth_carry_their_own_levels)
    {
#ifdef ORVN_SANITIZE_UNDEFINED
        GTEST_SKIP() << "JUCE's layout of a file wider than 128 channels holds enum values out of range";
#endif
        const auto audio = wav ("wide.wav", 130, 1.0, device_rate);
        // The last argument sends the file straight out: file channel c lands on buffer channel c,
        // without the offset above the proxies' channels. The fixture's 16-channel target is too
        // narrow for this, hence the buffer below.
        player.open (item_for (audio, {}, true));
        play_from_start();
        juce::AudioBuffer<float> outputs (130, block);
        for (int i = 0; i < 4; ++i)
        {
            outputs.clear();
            const ::Player::Block_lock hold (player);
            ASSERT_TRUE (hold.held());
            player.processBlock (outputs);
        }
        // The first and last channels and both sides of the 128 boundary. Since levels differ by
        // channel, an index that is cut or wraps there would show another channel's level.
        for (int c : {0, 127, 128, 129})
            EXPECT_NEAR (outputs.getSample (c, block - 1), level_of (c), 1.0e-4) << "channel " << c;
    }

    // A device that starts again at another rate with an item open: a second of the file still
    // lasts a second of the device (its end comes after as many blocks as the rate gives),
    // whether the file's rate was the device's or not; and an item already playing goes on from
    // the same second.
    TEST_F (Player, an_item_open_across_changes_of_the_device_rate_keeps_its_speed_and_place)
    {
        const auto blocks_to_the_end = [&]
        {
            int blocks = 0;
            // The cap keeps the test from hanging on a player that does not reach its end.
            for (; blocks < 10000 && !player.hasEnded(); ++blocks)
            {
                // Block by block as the read-ahead has them: a block it cannot fill moves nothing.
                EXPECT_TRUE (player.waitForReadAhead (10000));
                run_blocks (1);
            }
            return blocks;
        };
        for (const double file_rate : {48000.0, 44100.0})
        {
            SCOPED_TRACE (file_rate);
            player.prepareToPlay (block, device_rate);
            player.open (item_for (wav ("one second.wav", 2, 1.0, file_rate)));
            for (const double rate : {96000.0, 44100.0, 48000.0})
            {
                SCOPED_TRACE (rate);
                // The rate changes while the item stays open, which is the case under test;
                // opening it again here would hide a conversion still set up for the old rate.
                player.prepareToPlay (block, rate);
                player.setPosition (0.0, false);
                play_from_start();
                // One second of file takes rate / block blocks whatever the file's own rate, so
                // 96000 needs twice as many as 48000. Three blocks either way are tolerated.
                EXPECT_NEAR (blocks_to_the_end(), rate / block, 3.0);
                player.stop();
            }

            // Half a second in at 48 kHz, then at 96 kHz: half a second of 96 kHz blocks is left.
            player.prepareToPlay (block, device_rate);
            player.setPosition (0.0, false);
            play_from_start();
            // The integer division drops a partial block, so the item ends up less than one block
            // short of half a second.
            for (int i = 0; i < static_cast<int> (device_rate / 2.0) / block; ++i)
            {
                ASSERT_TRUE (player.waitForReadAhead (10000));
                run_blocks (1);
            }
            // No play() follows: the item is still playing and has to go on by itself. What is
            // left is half a second, 48000 samples at the new rate, so about 48000 / block blocks.
            player.prepareToPlay (block, 96000.0);
            EXPECT_NEAR (player.position_seconds(), 0.5, 0.01);
            EXPECT_NEAR (blocks_to_the_end(), 96000.0 / 2.0 / block, 3.0);
            player.stop();
        }
    }

    // A chased speed jitters around 1: the speed stage, once running, runs on at 1 (leaving it
    // would skip what it read ahead, at every frame), until normal speed is asked for.
    TEST_F (Player, a_chased_speed_back_at_one_keeps_the_speed_stage_until_normal_speed_is_asked_for)
    {
        player.open (item_for (wav ("long.wav", 2, 5.0, device_rate)));
        // The speed calls and the questions about the stage run under the player's lock, held once
        // for the whole sequence so that no other holder of the lock comes in between.
        const juce::ScopedLock sl (player.lock);
        // Asking for 1 while the stage is off does not start it, whereas the same call after
        // 1.0005 in the loop below leaves it on. The effect of setSpeed (1.0) thus depends on what
        // ran before.
        player.setSpeed (1.0);
        EXPECT_FALSE (player.speed_stage_runs());
        for (const double speed : {1.0005, 1.0, 0.9995, 1.0})
        {
            player.setSpeed (speed);
            EXPECT_TRUE (player.speed_stage_runs()) << speed;
        }
        player.setNormalSpeed();
        EXPECT_FALSE (player.speed_stage_runs());
        EXPECT_EQ (player.speed_ratio(), 1.0);
    }

    TEST_F (Player, after_the_end_of_the_file_nothing_is_published_and_the_proxies_are_back)
    {
        const auto audio = wav ("short.wav", 2, 0.1);
        model::SceneAutomation automation;
        add_key_frame (automation, 0.0, {take_source (0, 0.1), take_source (1, 0.2)});
        store_automation (audio, automation);
        player.open (item_for (audio));
        play_from_start();
        for (int i = 0; i < 200 && !player.hasEnded(); ++i)
            run_blocks (1);
        ASSERT_TRUE (player.hasEnded());
        // This block past the end is where the two sources must be gone at the latest. The
        // counters are read after it, so the hundred blocks that follow may not add a single call.
        run_blocks (1);
        EXPECT_EQ (proxies.size(), 3u);
        const int sets = proxies.set_calls.load();
        const int counts = proxies.count_calls.load();
        run_blocks (100);
        EXPECT_EQ (proxies.set_calls.load(), sets);
        EXPECT_EQ (proxies.count_calls.load(), counts);
        // Reaching the end does not clear `playing` here; whether to move on, repeat or stop is
        // left to whoever drives the player.
        EXPECT_TRUE (player.playing.load());
    }

    // Bad automation data: each case is applied, or skipped, without touching anything else.
    TEST_F (Player, automation_that_names_no_source_or_an_overlong_name_is_skipped_or_cut)
    {
        const auto audio = wav ("odd.wav", 3, 1.0);
        struct Case
        {
            const char* what;
            std::function<void (model::SceneAutomation&)> make;
            std::size_t published; // proxies after the three there were
            std::function<void (Counting_proxies&)> check;
        };
        const std::string long_name = [&]
        {
            std::string name;
            // Two bytes per round reach exactly 1 << 20 = 1048576 after 524288 rounds, so the name
            // ends on a whole character.
            while (name.size() < (std::size_t{1} << 20))
                name += "\xc3\xa9"; // two bytes each
            return name;
        }();
        const std::vector<Case> cases{
            {"a key frame without entries", [] (model::SceneAutomation& a) { a.frames[0.0]; }, 0, nullptr},
            {"a source index outside the sources",
             [] (model::SceneAutomation& a)
             {
                 // With one source, 0 is the valid index, and 7 and -1 miss it on either side.
                 // Both strays carry channel 1: applied to the source by mistake, that would move
                 // it from input 5 to input 6, which the check below would catch.
                 add_key_frame (a, 0.0, {take_source (0, 0.1)});
                 model::SourceDiff stray;
                 stray.source_index = 7;
                 stray.__set_channel (1);
                 a.frames[0.0].diffs[0.001].push_back (stray);
                 stray.source_index = -1;
                 a.frames[0.0].diffs[0.001].push_back (stray);
             },
             1,
             [] (Counting_proxies& p) { EXPECT_EQ (p.state (3).channel, 5); }},
            {"a name of a mebibyte",
             [&] (model::SceneAutomation& a) { add_key_frame (a, 0.0, {take_source (0, 0.1, long_name)}); },
             1,
             [&] (Counting_proxies& p)
             {
                 const auto name = p.state (3).name;
                 // One of the 128 bytes is needed for the terminating NUL, which leaves 127.
                 // Characters take two bytes here, so 63 of them fit in 126 bytes, and the cut
                 // falls there instead of through the 64th.
                 EXPECT_EQ (name.size(), 128u);
                 EXPECT_EQ (std::string (name.c_str()), long_name.substr (0, 126));
             }},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            model::SceneAutomation automation;
            c.make (automation);
            store_automation (audio, automation);
            player.open (item_for (audio));
            play_from_start();
            run_blocks (2);
            EXPECT_EQ (proxies.size(), 3u + c.published);
            if (c.check)
                c.check (proxies);
            // Withdraws what this case published, so the next one counts from three proxies again.
            player.stop();
        }
    }

    TEST_F (Player, a_key_frame_without_entries_sizes_the_sources_by_the_files_channels)
    {
        const auto audio = wav ("later.wav", 3, 1.0);
        // The key entry names nothing; a later entry gives the third channel's source a channel.
        model::SceneAutomation automation;
        // Indexing the maps is enough to create the key frame and an empty list of entries at its
        // time.
        automation.frames[0.0].diffs[0.0];
        model::SourceDiff diff;
        // The index of a source picks the file channel and its channel field picks the input:
        // index 2 with channel 1 plays file channel 2 on input 4 + 1 + 1 = 6.
        diff.source_index = 2;
        diff.__set_channel (1);
        automation.frames[0.0].diffs[0.001].push_back (diff);
        store_automation (audio, automation);

        player.open (item_for (audio));
        EXPECT_EQ (player.channel_count(), 3u);
        play_from_start();
        run_blocks (2);
        // Three sources, so the diff for the third applied: above the proxies' channels (4) it
        // plays the file's third channel; the others have no channel yet and stay silent.
        EXPECT_NEAR (level_at (6), level_of (2), 1e-4f);
        for (int channel : {0, 1, 2, 3, 4, 5, 7})
            EXPECT_EQ (target.getMagnitude (channel, 0, block), 0.0f) << "input " << channel;
        EXPECT_EQ (proxies.size(), 3u) << "sources without a channel get no proxy";
    }

    TEST_F (Player, an_unreadable_file_leaves_no_file_open_and_playing_yields_silence)
    {
        const auto bad = folder.getChildFile ("not audio.wav");
        bad.replaceWithText ("no audio here");
        player.open (item_for (bad));
        EXPECT_TRUE (player.currentFile().isEmpty());
        // play() is allowed without a file; the blocks then leave the target as silent as
        // run_blocks cleared it.
        player.play();
        run_blocks (2);
        EXPECT_EQ (target.getMagnitude (0, block), 0.0f);
        EXPECT_EQ (proxies.size(), 3u);
    }
    TEST_F (Player, a_header_outside_the_playable_channels_and_rates_cannot_be_opened_and_says_why)
    {
        int index = 0;
        for (const auto& header : crafted_audio::headers())
        {
            SCOPED_TRACE (header.what);
            // The running number gives each header a path of its own, so facts remembered for one
            // file cannot answer for another.
            const auto file = crafted_audio::write (folder, "header " + juce::String (index++), header);
            const auto item = item_for (file);
            const auto facts = item.getCachedProperties();
            EXPECT_EQ (facts.problem.isEmpty(), header.opens) << facts.problem;
            // The bounds are checked for refused headers too: whatever numbers a header claims,
            // the facts stay within 256 channels and 768000 Hz.
            EXPECT_LE (facts.numChannels, 256u);
            EXPECT_LE (facts.sampleRate, 768000.0);
            if (header.opens)
                EXPECT_EQ (facts.numChannels, static_cast<unsigned> (header.channels));
            else
                EXPECT_EQ (facts.durationInSeconds(), 0.0);

            player.open (item);
            EXPECT_EQ (player.currentFile().isNotEmpty(), header.opens);
            EXPECT_EQ (player.channel_count(), header.opens ? static_cast<unsigned> (header.channels) : 0u);
            // Playing and stopping also run after a refusal, when there is no file behind them, so
            // one bad file does not upset the next case.
            player.play();
            run_blocks (2);
            player.stop();
        }
    }
} // namespace
} // namespace player_test
