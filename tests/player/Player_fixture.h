#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "DSP/Player/Automation_cache.h"
#include "DSP/Player/Player_proxies.h"
#include "DSP/Player/PlaylistItem.h"
#include "orvn_model/SourceStateSynchroniser.h"

namespace player_test
{
namespace model = zk::orvane::model;

// The device the tests play on.
inline constexpr double device_rate = 48000.0;
inline constexpr int block = 256;

// The OSC proxies as the player sees them: their states and how often it changed them.
// Allocates nothing once made, as the real ones.
class Counting_proxies : public Player_proxies
{
public:
    // All 256 states and room for names of 128 characters are set up here, so later copies into
    // them need no allocation for names within that length. At most 256 channels may be given.
    explicit Counting_proxies (const std::vector<int>& channels = {})
    {
        states.resize (256);
        for (auto& state : states)
            state.name.reserve (128);
        count = channels.size();
        for (std::size_t i = 0; i < channels.size(); ++i)
            states[i].channel = channels[i];
    }

    void get_sources (std::vector<Source>& out) noexcept override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        out.resize (count);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = states[i];
    }
    // The count becomes the end of the written range, so it can shrink as well as grow: two
    // sources at 3 leave a count of 5. Whatever passes 256 is dropped; of ten sources at 250 six
    // are copied.
    void set_sources (const std::vector<Source>& sources, int first) noexcept override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        ++set_calls;
        count = std::min<std::size_t> (256, static_cast<std::size_t> (first) + sources.size());
        for (std::size_t i = 0; i < sources.size() && static_cast<std::size_t> (first) + i < 256; ++i)
            states[static_cast<std::size_t> (first) + i] = sources[i];
    }
    // Changes only the count, so the states beyond it keep their values; n must not exceed 256.
    void set_source_count (std::size_t n) noexcept override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        ++count_calls;
        count = n;
    }

    std::size_t size()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return count;
    }
    // Returns a copy made under the lock. The index may lie beyond the count but must be below
    // 256.
    Source state (std::size_t i)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return states[i];
    }

    std::atomic<int> set_calls{0};
    std::atomic<int> count_calls{0};

private:
    std::mutex mutex;
    std::vector<Source> states;
    std::size_t count = 0;
};

// Channel k holds the level 0.005 * (k + 1) throughout.
inline float level_of (int channel)
{
    // A distinct level for each channel shows which one was played: channel 0 gives 0.005 and
    // channel 7 gives 0.04.
    return 0.005f * static_cast<float> (channel + 1);
}

inline void write_levels_wav (const juce::File& file, int channels, double rate, double seconds)
{
    // An output stream on an existing file would append to it.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, static_cast<unsigned> (channels), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer deletes the stream once it exists, so ownership is given up only after that
    // check.
    stream.release();
    const int length = static_cast<int> (rate * seconds);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level_of (c), length);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, length));
}

// A source as a take records it: every field, on file channel `channel`.
inline model::Source take_source (int channel, double x, const std::string& name = "")
{
    model::Source source;
    source.name = name.empty() ? "Take " + std::to_string (channel + 1) : name;
    source.channel = channel;
    source.position.x = x;
    source.position.y = 0.25;
    source.position.z = -0.5;
    return source;
}

// A key frame at `time` holding every source whole.
inline void add_key_frame (model::SceneAutomation& automation, double time, const std::vector<model::Source>& sources)
{
    // The same time is the key of both the frame and its first diffs entry.
    auto& entry = automation.frames[time].diffs[time];
    int bytes = 0;
    for (std::size_t i = 0; i < sources.size(); ++i)
        entry.push_back (model::SourceStateSynchroniser::computeDiff (
            model::Source(), sources[i], static_cast<int> (i), true, bytes));
}

// Stored through the process-wide cache, as the recorder does.
inline void store_automation (const juce::File& audio, const model::SceneAutomation& automation)
{
    ASSERT_EQ (zk::Automation_cache::process_wide().store (automation_file_for (audio), automation), "");
}

// Polls the condition until it holds or 30 s have passed; true when it held.
template <typename Condition> bool within_a_while (Condition done)
{
    for (int i = 0; i < 3000 && !done(); ++i)
        juce::Thread::sleep (10);
    // Asks once more after the loop, so the condition must still hold when it is repeated.
    return done();
}

inline PlaylistItem item_for (const juce::File& audio, orvn::Timecode start = {}, bool direct_out = false)
{
    PlaylistItem item;
    item.audioFile = audio;
    item.start = start;
    item.directOut = direct_out;
    return item;
}
} // namespace player_test
