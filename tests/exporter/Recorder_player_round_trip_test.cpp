// A take the recorder made, played back by the player: the same sources at every step, each
// file channel on its own source's input.
#include <array>
#include <bitset>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "DSP/Player/Automation_cache.h"
#include "DSP/Player/Player.h"
#include "exporter/Exporter_test_support.h"
#include "player/Player_fixture.h"

namespace
{
using namespace exporter_test;

constexpr int block_size = 512;
constexpr int blocks = 400;

// Input channel c carries this level throughout the take.
float input_level (int channel)
{
    // Channel 0 carries 0.1, channel 1 0.2 and channel 2 0.3; because the levels differ, a swapped
    // file channel shows up in the played block.
    return 0.1f * static_cast<float> (channel + 1);
}

// The three live sources in channel order, as the recorder saw them in one block.
using Scene = std::vector<Source>;

// Holds both ends of the trip: record feeds the exporter and keeps what it was fed, play_block
// pulls one block from the player into target, and the proxies show which sources the player
// published.
class Round_trip : public Exporter_fixture
{
protected:
    // Records `count` blocks of the sources, which `before_block` changes; returns the live
    // sources of every block in channel order.
    std::vector<Scene> record (const juce::File& file, int count, const std::function<void (int)>& before_block)
    {
        std::vector<Scene> fed_scenes;
        exporter.startRecording (file, false, false, 24, 0);
        EXPECT_TRUE (exporter.isRecording());
        juce::AudioBuffer<float> in (4, block_size);
        juce::AudioBuffer<float> out (2, block_size);
        out.clear();
        for (int c = 0; c < in.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (in.getWritePointer (c), input_level (c), block_size);
        for (int b = 0; b < count; ++b)
        {
            // The change comes before the snapshot and the render, so that the scene kept for
            // block b is exactly the one the exporter saw in it.
            before_block (b);
            Scene scene;
            for (const auto& s : sources)
                if (s.channel >= 0)
                    scene.push_back (s);
            // Slots may be in any channel order, while the automation lists sources by channel.
            // Sorting lets index i mean the same source in the live scene and in the played one.
            std::sort (
                scene.begin(), scene.end(), [] (const Source& a, const Source& b) { return a.channel < b.channel; });
            fed_scenes.push_back (scene);
            exporter.render (in, out, sources, Matrix44f(), Matrix44f(), 1.0f);
        }
        exporter.stopRecording();
        EXPECT_FALSE (exporter.isRecording());
        return fed_scenes;
    }

    // Waits until the read-ahead has data, then processes under the block lock. A failed ASSERT
    // here leaves only this function, so the caller has to check for failures itself.
    void play_block()
    {
        ASSERT_TRUE (player.waitForReadAhead (10000));
        // The target is cleared first, so any sound found in it afterwards came from this block.
        target.clear();
        const ::Player::Block_lock hold (player);
        ASSERT_TRUE (hold.held());
        player.processBlock (target);
    }

    std::vector<Source> sources = make_sources (3);
    player_test::Counting_proxies proxies;
    ::Player player{proxies};
    juce::AudioBuffer<float> target{8, block_size};
};

bool outside_unit_cube (const Source& s)
{
    // One coordinate beyond 1 in size is enough: with z = -1.5 the whole position counts as
    // outside, x and y included.
    return std::abs (s.position.x) > 1.0 || std::abs (s.position.y) > 1.0 || std::abs (s.position.z) > 1.0;
}

TEST_F (Round_trip, a_recorded_take_plays_back_with_the_recorded_sources_at_every_step_on_their_own_inputs)
{
    host.label_inputs ({"a", "b", "c"});
    // Slots in another order than channels; the first slot's source lies outside the unit
    // cube, so its positions travel whole.
    sources[0].channel = 2;
    sources[1].channel = 0;
    sources[2].channel = 1;
    sources[0].position.z = -1.5;
    // Components of 0 and 1 only, so that the played colours can be compared for equality instead
    // of within a tolerance.
    const std::array<std::array<double, 3>, 3> colours{{{1.0, 0.0, 0.0}, {0.0, 1.0, 1.0}, {1.0, 1.0, 0.0}}};
    for (std::size_t i = 0; i < 3; ++i)
    {
        sources[i].colour.red = colours[i][0];
        sources[i].colour.green = colours[i][1];
        sources[i].colour.blue = colours[i][2];
        sources[i].gain = 0.25 * static_cast<double> (i + 1);
    }
    const auto file = temp.folder.getChildFile ("Round trip.wav");
    const auto fed_scenes = record (file,
                                    blocks,
                                    [&] (int b)
                                    {
                                        // Over blocks 0 to 399 x runs from -0.9 to about 0.736 and
                                        // y below from 0.8 to about -0.676. Both stay inside the
                                        // unit cube, so these two sources exercise the coarser
                                        // position format.
                                        sources[1].position.x = -0.9 + 0.0041 * b;
                                        sources[2].position.y = 0.8 - 0.0037 * b;
                                        // A gain and a name change in mid-take check that values
                                        // other than positions travel too. Block 150 is not itself
                                        // a step when steps come every fourth block; the change
                                        // then shows at block 152.
                                        if (b == 150)
                                        {
                                            sources[0].gain = 0.9;
                                            sources[2].name = "Renamed";
                                        }
                                    });
    // No block may be missing, or the block numbers below would no longer match the times in the
    // file.
    ASSERT_EQ (exporter.samplesWritten.load(), blocks * block_size);

    const auto& automation = *zk::Automation_cache::process_wide().read (file.withFileExtension (".ORVNAutomation"));
    ASSERT_GE (automation.frames.size(), 2u);
    // Every step time with the block that took it.
    std::map<double, int> step_blocks;
    for (const auto& [key, frame] : automation.frames)
        for (const auto& [t, diffs] : frame.diffs)
        {
            // Turns a time back into a block number: at 48000 Hz the step at 2048 / 48000 s gives
            // 2048 / 512 = block 4. The check after it rejects times that were merely rounded to a
            // block.
            const auto b = static_cast<int> (std::lround (t * host.rate / block_size));
            ASSERT_NEAR (t, b * block_size / host.rate, 1.0e-9) << "steps fall on block starts";
            step_blocks[t] = b;
        }
    // 400 blocks with a step every fourth make 100 steps; the bound leaves some slack.
    ASSERT_GE (step_blocks.size(), 90u);

    player.prepareToPlay (block_size, host.rate);
    player.open (player_test::item_for (file));
    ASSERT_EQ (player.channel_count(), 3u);
    EXPECT_EQ (player.automation_frame_count(), static_cast<int> (automation.frames.size()));
    player.play();

    std::set<double> checked;
    int highest_proxy_channel = -1; // no proxies before the player's
    // Stops one block short of the end of the take, because the player reads slightly past what it
    // has played.
    for (int played = 0; played < blocks - 1; ++played)
    {
        SCOPED_TRACE ("block " + std::to_string (played));
        play_block();
        // The resampler reads a few samples ahead of what it has played.
        ASSERT_GE (player.read_position(), (played + 1) * block_size);
        ASSERT_LT (player.read_position(), (played + 1) * block_size + 64);
        const double position = static_cast<double> (player.read_position()) / host.rate;

        // Each file channel plays into its source's input, and nothing else does.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR (target.getSample (highest_proxy_channel + 1 + k, block_size - 1), input_level (k), 1.0e-5)
                << "file channel " << k;
        // The target has eight channels and the take three, so channels 3 to 7 must stay silent.
        for (int c = 3; c < target.getNumChannels(); ++c)
            EXPECT_EQ (target.getSample (c, block_size - 1), 0.0f) << "input " << c;

        // The latest step the position has passed.
        auto step = step_blocks.upper_bound (position);
        // upper_bound finds the first step after the position, so the one before it is in force.
        // After block 3 the position is at least 2048 samples, which already selects the step of
        // block 4. The step at time 0 guarantees that there is one to go back to.
        ASSERT_NE (step, step_blocks.begin());
        --step;
        checked.insert (step->first);
        const auto& recorded = fed_scenes[static_cast<std::size_t> (step->second)];

        ASSERT_EQ (proxies.size(), 3u);
        std::bitset<256> channels;
        for (std::size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE ("source " + std::to_string (i));
            const auto published = proxies.state (i);
            const auto& expected = recorded[i];
            EXPECT_EQ (published.channel, highest_proxy_channel + 1 + expected.channel);
            channels.set (static_cast<std::size_t> (published.channel));
            EXPECT_STREQ (published.name.c_str(), expected.name.c_str());
            EXPECT_EQ (published.colour, expected.colour);
            // One part in 65535, a single step of a 16-bit gain.
            EXPECT_NEAR (published.gain, expected.gain, 1.0 / 65535.0);
            // Whole positions are exact up to the player's single-precision transform.
            const double tolerance = outside_unit_cube (expected) ? 1.0e-6 : 1.0 / 32767.0 + 1.0e-6;
            // Inside the cube a coordinate may be off by one part in 32767, a signed 16-bit step,
            // plus the rounding of the transform; outside it only the rounding is allowed.
            EXPECT_NEAR (published.position.x, expected.position.x, tolerance);
            EXPECT_NEAR (published.position.y, expected.position.y, tolerance);
            EXPECT_NEAR (published.position.z, expected.position.z, tolerance);
        }
        EXPECT_EQ (player.published_channels(), channels);
        // Ends at the first bad block, since the later ones would mostly repeat its failures. This
        // also catches an ASSERT that failed inside play_block.
        if (HasFatalFailure() || HasFailure())
            break;
    }
    EXPECT_EQ (checked.size(), step_blocks.size()) << "every step time was played past";

    player.stop();
    // Stopping must withdraw the sources as well as the sound, leaving no proxy and no channel
    // marked as the player's.
    EXPECT_EQ (proxies.size(), 0u);
    EXPECT_TRUE (player.published_channels().none());
}

TEST_F (Round_trip, a_take_without_live_sources_plays_without_sources)
{
    host.label_inputs ({"a", "b"});
    // A negative channel makes a slot not live, so the recorder sees no sources although the slots
    // are still there.
    for (auto& s : sources)
        s.channel = -1;
    const auto file = temp.folder.getChildFile ("Empty.wav");
    record (file, 20, [] (int) {});

    const auto& automation = *zk::Automation_cache::process_wide().read (file.withFileExtension (".ORVNAutomation"));
    ASSERT_EQ (automation.frames.size(), 1u);
    // The one key frame may hold no step at all or a step without sources; both mean an empty
    // scene to the player.
    EXPECT_TRUE (automation.frames.begin()->second.diffs.empty() ||
                 automation.frames.begin()->second.diffs.begin()->second.empty());

    player.prepareToPlay (block_size, host.rate);
    player.open (player_test::item_for (file));
    ASSERT_EQ (player.channel_count(), 2u);
    player.play();
    for (int played = 0; played < 10; ++played)
    {
        play_block();
        EXPECT_EQ (proxies.size(), 0u);
        EXPECT_TRUE (player.published_channels().none());
    }
    EXPECT_GE (player.read_position(), 10 * block_size);
    // Not even a short-lived proxy may have been set, which the size checks between blocks could
    // miss.
    EXPECT_EQ (proxies.set_calls.load(), 0);
    player.stop();
    EXPECT_EQ (proxies.size(), 0u);
}
} // namespace
