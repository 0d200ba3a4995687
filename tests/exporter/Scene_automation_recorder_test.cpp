// The scene automation of object-based takes, read back from the ".ORVNAutomation" file.
#include <gtest/gtest.h>

#include "DSP/Exporter/Scene_automation_recorder.h"
#include "DSP/Player/Automation_cache.h"
#include "DSP/Player/Automation_codec.h"
#include "exporter/Exporter_test_support.h"
#include "orvn_model/SourceStateSynchroniser.h"

namespace
{
using namespace exporter_test;
using zk::orvane::model::SceneAutomation;

// Feeds the exporter block by block and reads the stored automation back. The tests change sources
// between or during feeds, and rely on steps being taken every fourth block of 512 samples.
class Automation_take : public Exporter_fixture
{
protected:
    // before_block gets an index that restarts at 0 in each call, while fed runs on across calls,
    // so the test signal continues without a jump from one feed to the next.
    void feed (int blocks, const std::function<void (int)>& before_block = {}, bool silent = false)
    {
        for (int b = 0; b < blocks; ++b)
        {
            if (before_block)
                before_block (b);
            auto in = make_block (4, 512, fed);
            // Silence lets a take with trim_start wait for its first sound.
            if (silent)
                in.clear();
            juce::AudioBuffer<float> out (2, 512);
            exporter.render (in, out, sources, Matrix44f(), Matrix44f(), 1.0f);
            fed += 512;
        }
    }

    // Decodes the bytes on disk and not the cached copy, so it also checks the written file. A
    // failed read or decode is reported and gives an empty automation, hence the ASSERT on the
    // frame count before callers look inside.
    SceneAutomation read_automation (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        auto decoded = zk::decode_automation (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
        EXPECT_TRUE (decoded.automation.has_value()) << decoded.failure;
        return decoded.automation.value_or (SceneAutomation());
    }

    juce::File automation_of (const juce::String& take) const
    {
        return temp.folder.getChildFile (take + ".ORVNAutomation");
    }

    std::vector<Source> sources = make_sources (3);
};

TEST_F (Automation_take, a_static_scene_is_one_key_frame_at_0_with_every_source_in_channel_order)
{
    host.label_inputs ({"a", "b", "c"});
    // Slots and channels in different orders: the automation follows the channels.
    std::swap (sources[0].channel, sources[2].channel);
    exporter.startRecording (temp.folder.getChildFile ("Static.wav"), false, false, 24, 0);
    // Steps fall due up to block 48, but the scene stays the same, so only the first leaves
    // anything behind.
    feed (50);
    exporter.stopRecording();

    const auto automation = read_automation (automation_of ("Static"));
    ASSERT_EQ (automation.frames.size(), 1u);
    EXPECT_EQ (automation.frames.begin()->first, 0.0);
    const auto& diffs = automation.frames.begin()->second.diffs;
    ASSERT_EQ (diffs.size(), 1u);
    EXPECT_EQ (diffs.begin()->first, 0.0);
    const auto& step = diffs.begin()->second;
    ASSERT_EQ (step.size(), 3u);
    // After the swap, slot 2 holds channel 0 and slot 0 channel 2, so the names come out reversed
    // while indices and channels count up.
    const std::vector<std::string> names{"Source 3", "Source 2", "Source 1"};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (step[i].source_index, static_cast<int> (i));
        EXPECT_EQ (step[i].name, names[i]);
        EXPECT_EQ (step[i].channel, static_cast<int> (i));
        EXPECT_TRUE (step[i].__isset.position && step[i].__isset.colour && step[i].__isset.gain &&
                     step[i].__isset.direct_output_channel);
    }
    // The finished take also enters the process-wide cache under its file, where the player looks
    // for it.
    EXPECT_TRUE (zk::Automation_cache::process_wide().contains (automation_of ("Static")));
}

TEST_F (Automation_take, a_moving_source_steps_every_fourth_block_with_position_changes_and_new_key_frames)
{
    host.label_inputs ({"a"});
    sources = make_sources (1);
    exporter.startRecording (temp.folder.getChildFile ("Moving.wav"), false, false, 24, 0);
    // x grows by 0.016 from one step to the next, so none of the 100 steps can be dropped as
    // unchanged.
    feed (400, [&] (int b) { sources[0].position.x = -0.9 + 0.004 * b; });
    exporter.stopRecording();

    const auto automation = read_automation (automation_of ("Moving"));
    ASSERT_GE (automation.frames.size(), 2u) << "changes beyond ten times the key frame start another";
    std::vector<double> times;
    for (const auto& [key, frame] : automation.frames)
    {
        ASSERT_FALSE (frame.diffs.empty());
        // A key frame is stored as the first step of its own frame, with the key as its time.
        EXPECT_EQ (frame.diffs.begin()->first, key);
        EXPECT_TRUE (frame.diffs.begin()->second.front().__isset.name) << "a key frame holds the whole scene";
        // Later steps hold only what changed: here x alone, without y, z or any other field of the
        // source.
        for (auto it = std::next (frame.diffs.begin()); it != frame.diffs.end(); ++it)
        {
            ASSERT_EQ (it->second.size(), 1u);
            const auto& diff = it->second.front();
            EXPECT_EQ (diff.source_index, 0);
            EXPECT_TRUE (diff.__isset.position);
            EXPECT_TRUE (diff.position.__isset.x);
            EXPECT_FALSE (diff.position.__isset.y || diff.position.__isset.z || diff.__isset.name ||
                          diff.__isset.channel || diff.__isset.colour || diff.__isset.gain);
        }
        // Frames and steps are both sorted by time, so this list ascends across key frames, and a
        // step lost or doubled at a frame boundary would show.
        for (const auto& entry : frame.diffs)
            times.push_back (entry.first);
    }
    ASSERT_EQ (times.size(), 100u);
    // Step i starts at sample i * 2048, so step 1 lies at 2048 / 48000, about 0.0427 s.
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_DOUBLE_EQ (times[i], static_cast<double> (i * 4 * 512) / 48000.0);
}

// The number of sources is fixed for a take. A fourth source appears after block 9, the step at
// block 12 notices it, and the take ends there with its files kept.
TEST_F (Automation_take, a_source_added_mid_take_cancels_it_and_keeps_what_was_recorded)
{
    host.label_inputs ({"a", "b", "c"});
    const auto file = temp.folder.getChildFile ("Added.wav");
    exporter.startRecording (file, false, false, 24, 0);
    feed (10, [&] (int b) { sources[1].position.y = 0.01 * b; });
    sources[3].channel = 3; // a fourth live source
    feed (8);
    // The listener hears of the cancellation through the message thread, so the loop has to be
    // pumped before the events are checked.
    ASSERT_TRUE (pump_until ([&] { return heard.has ("canceled"); }));
    EXPECT_EQ (heard.events, (std::vector<std::string>{"started", "stopped", "canceled"}));
    EXPECT_EQ (heard.reasons.joinIntoString ("|"), AudioExporter::source_count_changed);

    auto reader = read_audio (file);
    ASSERT_NE (reader, nullptr);
    // Blocks 0 to 11 are kept, 6144 samples; the block whose step found the wrong count is not.
    EXPECT_EQ (reader->lengthInSamples, 12 * 512) << "blocks up to the step that saw the new source";
    const auto automation = read_automation (automation_of ("Added"));
    ASSERT_EQ (automation.frames.size(), 1u);
    EXPECT_EQ (automation.frames.begin()->second.diffs.size(), 3u); // times 0, 4 and 8 blocks
}

// The count is taken at the first step and not in startRecording, so a source that appears between
// the two belongs to the take.
TEST_F (Automation_take, a_source_added_before_the_first_step_is_recorded)
{
    host.label_inputs ({"a", "b", "c"});
    exporter.startRecording (temp.folder.getChildFile ("Early.wav"), false, false, 24, 0);
    sources[3].channel = 3;
    feed (10);
    exporter.stopRecording();
    EXPECT_EQ (heard.events, (std::vector<std::string>{"started", "stopped"}));
    const auto automation = read_automation (automation_of ("Early"));
    EXPECT_EQ (automation.frames.begin()->second.diffs.begin()->second.size(), 4u);
}

// With trim_start the file begins at the first sound, but its scene at time 0 is the one from when
// recording was started, not the one that applied when the sound came.
TEST_F (Automation_take, trim_start_keeps_the_scene_of_the_start_at_time_0)
{
    host.label_inputs ({"a", "b", "c"});
    exporter.startRecording (temp.folder.getChildFile ("Trim.wav"), true, false, 24, 0);
    sources[0].position.x = 0.5;
    // Through six silent blocks x falls from 0.5 to 0. The sound then starts at -0.5, so the three
    // candidate scenes for time 0 are easy to tell apart.
    feed (
        6, [&] (int b) { sources[0].position.x = 0.5 - 0.1 * b; }, true);
    feed (20, [&] (int b) { sources[0].position.x = -0.5 + 0.01 * b; });
    exporter.stopRecording();

    const auto automation = read_automation (automation_of ("Trim"));
    ASSERT_EQ (automation.frames.begin()->first, 0.0);
    const auto& diffs = automation.frames.begin()->second.diffs;
    const auto first = diffs.begin()->second.front();
    EXPECT_EQ (diffs.begin()->first, 0.0);
    Source decoded;
    // The name gets its 128 characters of room before the diff is applied, as the processor's
    // sources have.
    decoded.name.assign (128, '\0');
    decoded.channel = 0;
    zk::orvane::model::SourceStateSynchroniser::applyDiff (decoded, first, 0);
    EXPECT_NEAR (decoded.position.x, 0.5, 1e-3);
    // The second step comes four blocks after the trimmed start, at 2048 / 48000 s; the silent
    // blocks do not count towards its time.
    EXPECT_NEAR (std::next (diffs.begin())->first, 4 * 512 / 48000.0, 1e-12) << "steps resume 0.04 s into the sound";
}

TEST_F (Automation_take, an_automation_that_cannot_be_written_cancels_the_take_with_the_reason)
{
    host.label_inputs ({"a", "b", "c"});
    // A folder of the same name makes the write fail without touching permissions or disk space.
    ASSERT_TRUE (automation_of ("Blocked").createDirectory()); // a folder where the file would go
    const auto file = temp.folder.getChildFile ("Blocked.wav");
    exporter.startRecording (file, false, false, 24, 0);
    feed (5);
    exporter.stopRecording();
    // The failure only comes to light when the take is closed, so the cancellation follows the
    // stop.
    EXPECT_EQ (heard.events, (std::vector<std::string>{"started", "stopped", "canceled"}));
    EXPECT_TRUE (heard.reasons[0].startsWith ("The automation could not be written: ")) << heard.reasons[0];
    EXPECT_TRUE (file.existsAsFile()) << "the audio stays";
    EXPECT_TRUE (zk::Automation_cache::process_wide().contains (automation_of ("Blocked")))
        << "the player still finds the automation in this run";
}

TEST_F (Automation_take, other_record_sources_leave_an_existing_automation_file_alone)
{
    host.label_inputs ({"a"});
    host.outputs.set_label (0, "L");
    for (const auto mode : {AudioExporter::CHANNEL_BASED, AudioExporter::AMBISONICS})
    {
        const auto existing = automation_of ("Other");
        // Written anew for each mode, so that the second pass does not depend on what the first
        // left.
        ASSERT_TRUE (existing.replaceWithText ("recorded last week"));
        exporter.setRecordFrom (mode);
        exporter.startRecording (temp.folder.getChildFile ("Other.wav"), false, false, 24, 0);
        feed (5);
        exporter.stopRecording();
        EXPECT_EQ (existing.loadFileAsString(), "recorded last week");
    }
}

TEST_F (Automation_take, a_take_without_live_sources_stores_one_empty_key_frame)
{
    host.label_inputs ({"a"}); // the meter shows a channel no source uses
    // No slot is live, yet the labelled input still gives the take a channel to record.
    sources = make_sources (0);
    exporter.startRecording (temp.folder.getChildFile ("Empty.wav"), false, false, 24, 0);
    feed (10);
    exporter.stopRecording();
    const auto automation = read_automation (automation_of ("Empty"));
    ASSERT_EQ (automation.frames.size(), 1u);
    EXPECT_EQ (automation.frames.begin()->first, 0.0);
    // The frame at time 0 is kept although it has no steps, so the file still decodes to a valid
    // automation.
    EXPECT_TRUE (automation.frames.begin()->second.diffs.empty());
}

// A fourth live source would normally cancel the take; one on a channel marked as the player's
// must not, neither when it comes nor when it goes.
TEST_F (Automation_take, the_players_sources_are_neither_recorded_nor_counted)
{
    host.label_inputs ({"a", "b", "c"});
    const auto file = temp.folder.getChildFile ("Player.wav");
    exporter.startRecording (file, false, false, 24, 0);
    feed (5);
    // Playback starts: the player's source appears on channel 3, then goes again.
    host.player.set (3);
    // The channel is marked as the player's before the source appears on it; in the other order a
    // step in between could count the source as a live one.
    sources[3].channel = 3;
    feed (10);
    sources[3].channel = -1;
    feed (10);
    exporter.stopRecording();
    EXPECT_EQ (heard.events, (std::vector<std::string>{"started", "stopped"}));
    auto reader = read_audio (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 3u);
    // All 5 + 10 + 10 blocks are there, so neither change cut the take short.
    EXPECT_EQ (reader->lengthInSamples, 25 * 512);
}

TEST (Scene_automation_recorder, an_unchanged_step_adds_nothing_and_a_step_of_another_count_is_skipped)
{
    Scene_automation_recorder recorder;
    auto sources = make_sources (2, 2);
    recorder.add_step (0.0, sources.data(), 2);
    recorder.add_step (0.04, sources.data(), 2);
    // Only one source is passed where the first step had two, so this step is left out and later
    // ones still compare with the two-source scene.
    recorder.add_step (0.08, sources.data(), 1);
    sources[1].gain = 0.5;
    recorder.add_step (0.12, sources.data(), 2);
    const auto& frames = recorder.automation().frames;
    ASSERT_EQ (frames.size(), 1u);
    const auto& diffs = frames.begin()->second.diffs;
    ASSERT_EQ (diffs.size(), 2u);
    // The steps at 0.04 and 0.08 left nothing, so the gain change at 0.12 directly follows the key
    // frame.
    EXPECT_EQ (std::next (diffs.begin())->first, 0.12);
    const auto& change = std::next (diffs.begin())->second;
    ASSERT_EQ (change.size(), 1u);
    EXPECT_EQ (change[0].source_index, 1);
    EXPECT_TRUE (change[0].__isset.gain);
    EXPECT_FALSE (change[0].__isset.position);
}
} // namespace
