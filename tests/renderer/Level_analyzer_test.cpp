/*
 * Tests the per-channel meters of zk::Level_analyzer: a block's peak raises the fast and slow
 * levels at once, and afterwards each falls by its own factor per block. A channel is measured
 * once set_label has made it active; where a test needs a known starting level it writes the level
 * directly. The last tests cover label storage, up to 127 bytes and a terminator, and
 * label_fingerprint, a hash that follows the labels and active flags.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "DSP/Renderer/Level_analyzer.h"

namespace
{
using zk::Level_analyzer;

juce::AudioBuffer<float> constant_block (int channels, int samples, float value)
{
    // A new AudioBuffer has undefined samples, so each channel is filled over its whole length.
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

std::string label_text (const Level_analyzer& meters, std::size_t channel)
{
    const auto& label = meters.labels[channel];
    // strnlen stops at the end of the array, so a label that lost its terminator shows up as a
    // wrong text and not as a read past the end.
    return std::string (label.data(), strnlen (label.data(), label.size()));
}

TEST (Level_analyzer, Coefficients_at_one_hundred_blocks_per_second)
{
    // The factors equal exp (-1 / (100 * 0.3)) and exp (-1 / (100 * 1.5)): at 100 blocks per
    // second, time constants of 0.3 s and 1.5 s.
    EXPECT_NEAR (Level_analyzer::fast_coefficient (48000.0f / 480.0f), 0.96722f, 5e-6f);
    EXPECT_NEAR (Level_analyzer::slow_coefficient (48000.0f / 480.0f), 0.99336f, 5e-6f);
}

TEST (Level_analyzer, Levels_rise_at_once_and_fall_with_their_release)
{
    Level_analyzer meters;
    meters.sample_rate = 48000.0f;
    meters.set_label (0, "In 1");

    auto loud = constant_block (1, 480, 0.0f);
    // One negative sample among zeros: the level follows the largest magnitude, so it must reach
    // 0.5 within this single block.
    loud.setSample (0, 100, -0.5f);
    meters.process (loud, 1);
    EXPECT_FLOAT_EQ (meters.fast_levels[0], 0.5f);
    EXPECT_FLOAT_EQ (meters.slow_levels[0], 0.5f);

    const auto silence = constant_block (1, 480, 0.0f);
    // One silent block applies each factor once: the fast level falls to 0.5 * 0.96722 = 0.48361,
    // the slow one only to 0.49668.
    meters.process (silence, 1);
    EXPECT_NEAR (meters.fast_levels[0], 0.5f * 0.96722f, 1e-5f);
    EXPECT_NEAR (meters.slow_levels[0], 0.5f * 0.99336f, 1e-5f);
    EXPECT_FALSE (meters.clipped[0]);
}

struct Clip_case
{
    float peak;
    bool clips;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to name the case, in
// place of dumping the bytes of the struct.
void PrintTo (const Clip_case& c, std::ostream* os)
{
    *os << "peak " << c.peak;
}

class Level_analyzer_clip : public ::testing::TestWithParam<Clip_case>
{
};

// Full scale counts as clipped in both directions, while 0.999 does not. An infinite peak must set
// the flag yet leave both levels finite: an infinite level could never fall again, as infinity
// times any release factor is still infinity.
TEST_P (Level_analyzer_clip, Clips_only_at_full_scale)
{
    Level_analyzer meters;
    meters.set_label (2, "Out 3");
    auto block = constant_block (3, 64, 0.0f);
    block.setSample (2, 10, GetParam().peak);
    meters.process (block, 3);
    EXPECT_EQ (meters.clipped[2], GetParam().clips);
    EXPECT_TRUE (std::isfinite (meters.fast_levels[2]));
    EXPECT_TRUE (std::isfinite (meters.slow_levels[2]));
}

INSTANTIATE_TEST_SUITE_P (Peaks,
                          Level_analyzer_clip,
                          ::testing::Values (Clip_case{0.999f, false},
                                             Clip_case{1.0f, true},
                                             Clip_case{-1.0f, true},
                                             Clip_case{2.5f, true},
                                             Clip_case{std::numeric_limits<float>::infinity(), true}));

TEST (Level_analyzer, Samples_that_are_not_numbers_never_reach_the_levels)
{
    // Comparisons with NaN are false, so a peak search may drop or keep one depending on where it
    // stands. Hence the first sample, two early ones and the last of the 64.
    for (const int at : {0, 1, 5, 63})
    {
        Level_analyzer meters;
        meters.set_label (0, "In 1");
        auto block = constant_block (1, 64, 0.5f);
        block.setSample (0, at, std::numeric_limits<float>::quiet_NaN());
        meters.process (block, 1);
        EXPECT_TRUE (std::isfinite (meters.fast_levels[0])) << at;
        EXPECT_TRUE (std::isfinite (meters.slow_levels[0])) << at;
    }
}

TEST (Level_analyzer, Inactive_channels_are_not_measured)
{
    Level_analyzer meters;
    meters.set_label (1, "In 2");
    const auto block = constant_block (2, 64, 1.0f);
    meters.process (block, 2);
    EXPECT_EQ (meters.fast_levels[0], 0.0f);
    EXPECT_FALSE (meters.clipped[0]);
    EXPECT_TRUE (meters.clipped[1]);
}

TEST (Level_analyzer, Without_active_channels_only_channel_zero_decays)
{
    Level_analyzer meters;
    meters.sample_rate = 48000.0f;
    meters.fast_levels[0] = 0.5f;
    meters.fast_levels[3] = 0.7f;
    // With no active channel the input is not measured. Channel 0 still decays, while channel 3
    // keeps its 0.7 exactly.
    meters.process (constant_block (4, 480, 0.25f), 4);
    EXPECT_NEAR (meters.fast_levels[0], 0.5f * 0.96722f, 1e-5f);
    EXPECT_EQ (meters.fast_levels[3], 0.7f);
}

TEST (Level_analyzer, Channels_up_to_the_highest_active_one_decay)
{
    Level_analyzer meters;
    meters.sample_rate = 48000.0f;
    meters.set_label (5, "In 6");
    // Channel 2 is inactive but lies below the active channel 5, so it falls to 0.4 * 0.96722 =
    // 0.38689. Channel 7 lies above it and is left alone.
    meters.fast_levels[2] = 0.4f;
    meters.fast_levels[7] = 0.4f;
    meters.process (constant_block (8, 480, 0.0f), 8);
    EXPECT_NEAR (meters.fast_levels[2], 0.4f * 0.96722f, 1e-5f);
    EXPECT_EQ (meters.fast_levels[7], 0.4f);
}

TEST (Level_analyzer, Channels_beyond_the_buffer_count_as_silent)
{
    Level_analyzer meters;
    meters.set_label (3, "In 4");
    meters.fast_levels[3] = 0.5f;
    // Eight channels are asked for but the buffer has two, so channel 3 must not be read from it.
    // The sample rate keeps its default here, which is why only a fall is expected and no amount.
    meters.process (constant_block (2, 480, 1.0f), 8);
    EXPECT_LT (meters.fast_levels[3], 0.5f);
    EXPECT_FALSE (meters.clipped[3]);
}

TEST (Level_analyzer, An_empty_block_changes_nothing)
{
    Level_analyzer meters;
    meters.set_label (0, "In 1");
    meters.fast_levels[0] = 0.5f;
    // A block without samples spans no time, and a block rate taken from its length would divide
    // by zero.
    meters.process (juce::AudioBuffer<float> (1, 0), 1);
    EXPECT_EQ (meters.fast_levels[0], 0.5f);
}

TEST (Level_analyzer, Labels_start_empty)
{
    Level_analyzer meters;
    EXPECT_EQ (meters.labels[255], Level_analyzer::State::emptyLabel());
    EXPECT_EQ (meters.label_fingerprint, 0u);
    EXPECT_FALSE (meters.active[0]);
}

TEST (Level_analyzer, Fingerprint_follows_label_and_active_changes)
{
    Level_analyzer meters;
    const auto start = meters.label_fingerprint;

    // Channel 300 is out of range: the call must be ignored and leave the hash alone.
    meters.set_label (300, "x");
    EXPECT_EQ (meters.label_fingerprint, start);

    // An empty label still activates the channel, and the flag alone must change the fingerprint.
    meters.set_label (4, "");
    EXPECT_TRUE (meters.active[4]);
    EXPECT_NE (meters.label_fingerprint, start);

    meters.set_label (4, "Kick");
    const auto after_first = meters.label_fingerprint;
    meters.set_label (4, "Kick");
    EXPECT_EQ (meters.label_fingerprint, after_first);
    EXPECT_EQ (label_text (meters, 4), "Kick");

    meters.set_label (4, "Snare");
    EXPECT_NE (meters.label_fingerprint, after_first);

    // Clearing brings back the starting value, so the fingerprint depends on the present labels
    // and flags, not on the changes that led to them.
    meters.clear_label (4);
    EXPECT_FALSE (meters.active[4]);
    EXPECT_EQ (meters.labels[4], Level_analyzer::State::emptyLabel());
    EXPECT_EQ (meters.label_fingerprint, start);
}

TEST (Level_analyzer, Fingerprint_of_an_empty_active_label)
{
    // The change of channel 1 from inactive to active with an all-zero label.
    constexpr std::uint64_t golden = 0x9e3779b9u;
    // Hash of the 128 label bytes. A zero byte adds nothing of its own, so each step mixes in only
    // golden and the shifted h; the unsigned arithmetic wraps.
    std::uint64_t h = 0;
    for (int i = 0; i < 128; ++i)
        h ^= golden + (h << 6) + (h >> 2);
    // The channel index 1 goes through the same shifts: 64 + 0 = 64.
    const std::uint64_t position = (1u << 6) + (1u >> 2);
    const std::uint64_t inactive = 0xa6fa47c7f69cd866u + position;
    const std::uint64_t active = h + golden + position;

    Level_analyzer meters;
    meters.set_label (1, "");
    // A change takes the channel's old term out by XOR and puts the new one in. From a fingerprint
    // of 0 that leaves just these two terms.
    EXPECT_EQ (meters.label_fingerprint, inactive ^ active);
}

struct Long_label_case
{
    std::string label;
    // Bytes of the label that must survive, not counting the terminator.
    std::size_t kept_bytes;
};

void PrintTo (const Long_label_case& c, std::ostream* os)
{
    *os << c.label.size() << " bytes";
}

class Level_analyzer_long_label : public ::testing::TestWithParam<Long_label_case>
{
};

// The cut moves back to the start of a UTF-8 character it would split: 126 letters and a two-byte
// character make 128 bytes, and keeping 127 would leave half a character, so 126 stay. Channel 10
// is checked because writing past label 9 could spill into it.
TEST_P (Level_analyzer_long_label, Is_cut_at_a_character_boundary_and_keeps_its_terminator)
{
    const auto& [label, kept] = GetParam();
    Level_analyzer meters;
    meters.set_label (9, label);
    EXPECT_EQ (label_text (meters, 9), label.substr (0, kept));
    EXPECT_EQ (meters.labels[9][127], '\0');
    EXPECT_EQ (meters.labels[10], Level_analyzer::State::emptyLabel());
}

INSTANTIATE_TEST_SUITE_P (Labels,
                          Level_analyzer_long_label,
                          ::testing::Values (Long_label_case{std::string (127, 'a'), 127},
                                             Long_label_case{std::string (128, 'a'), 127},
                                             Long_label_case{std::string (500, 'b'), 127},
                                             // Two-byte character across the cut: dropped whole.
                                             Long_label_case{std::string (126, 'a') + "\xC3\xA9", 126},
                                             // Three-byte character ending exactly at the cut: kept.
                                             Long_label_case{std::string (124, 'a') + "\xE2\x82\xAC" + "x", 127},
                                             // Four-byte character split by the cut: dropped whole.
                                             Long_label_case{std::string (125, 'a') + "\xF0\x9F\x8E\xB5", 125}));
} // namespace
