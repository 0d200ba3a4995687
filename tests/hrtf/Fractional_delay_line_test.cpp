/*
 * Checks the delay line block by block: write hands it the newest block, then read returns that
 * block delayed by an amount that moves evenly from one value to another. The expected output
 * comes from a ramp, whose values are their own positions, or from a plain interpolation over the
 * full input history. Further tests compare the wide and the baseline path bit by bit and try
 * delays outside the line's range. Blocks are repeated until the ring has wrapped, so reads across
 * its end are covered.
 */
#include <cmath>

#include <gmock/gmock.h>
#include <juce_core/juce_core.h>

#include "DSP/HRTF/Fractional_delay_line.h"
#include "orvn_math/Channel_lanes.h"

namespace
{
// A ramp input makes every delayed sample equal to its position minus the delay.
std::vector<float> ramp_block (int start, int count)
{
    std::vector<float> block (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        block[static_cast<size_t> (i)] = static_cast<float> (start + i);
    return block;
}

TEST (Fractional_delay_line, reads_linearly_interpolated_delays_across_the_ring_end)
{
    // Both delays are in samples. The read starts at from and moves towards to, which belongs to
    // the start of the next block: the last of 32 samples has gone 31/32 of the way.
    struct Case
    {
        const char* what;
        double from, to;
    };
    const std::vector<Case> cases{
        {"fixed whole delay", 10.0, 10.0},
        {"fixed half sample", 0.5, 0.5},
        {"growing", 3.0, 40.0},
        {"shrinking", 90.0, 1.25},
        {"jumping to the longest", 0.0, 100.0},
        {"no delay", 0.0, 0.0},
    };
    for (const auto& c : cases)
    {
        zk::Fractional_delay_line line (100.0, 32);
        std::vector<float> out (32);
        int written = 0;
        // Enough blocks to go round the ring (about 134 samples) several times.
        for (int block = 0; block < 30; ++block)
        {
            const auto input = ramp_block (written, 32);
            // The write comes first because a delay below the block length reads samples of this
            // same block.
            line.write (input.data(), 32);
            line.read (out.data(), 32, c.from, c.to);
            // From block 5 on, 160 samples lie behind the current block, so even a delay of 100
            // reaches back no further than sample 60. Earlier blocks could ask for positions
            // before the first input.
            if (block >= 5)
                for (int i = 0; i < 32; ++i)
                {
                    const double delay = c.from + (c.to - c.from) * i / 32.0;
                    ASSERT_NEAR (out[static_cast<size_t> (i)], written + i - delay, 1.0e-3)
                        << c.what << " block " << block << " sample " << i;
                }
            written += 32;
        }
    }
}

// Constant, slowly moving and fast moving delays take different ways through the line; each
// must give what one interpolation per sample over the whole input history gives.
TEST (Fractional_delay_line, every_kind_of_delay_matches_a_per_sample_reference)
{
    struct Case
    {
        const char* what;
        double first_delay, change_per_block;
    };
    // Growing by 40 within 32 samples makes the read position run backwards, by 1 - 40/32 = -0.25
    // for each output sample. Shrinking by 45 moves it on by about 2.4 at a time.
    const std::vector<Case> cases{
        {"constant whole", 37.0, 0.0},
        {"constant fraction", 12.375, 0.0},
        {"constant longest", 200.0, 0.0},
        {"growing slowly", 5.0, 0.7},
        {"shrinking slowly", 150.0, -1.3},
        {"shrinking faster than the block", 190.0, -45.0},
        {"growing faster than the block", 1.0, 40.0},
    };
    constexpr int block = 32;
    constexpr double longest = 200.0;
    // The fixed seed makes a failure repeat with the same input.
    juce::Random random (11);
    for (const auto& c : cases)
    {
        zk::Fractional_delay_line line (longest, block);
        std::vector<double> history;
        std::vector<float> out (block);
        double delay = c.first_delay;
        // The ring holds about 235 samples: 40 blocks go round it several times.
        for (int index = 0; index < 40; ++index)
        {
            std::vector<float> input (block);
            for (auto& sample : input)
                sample = random.nextFloat() * 2.0f - 1.0f;
            history.insert (history.end(), input.begin(), input.end());
            // The fast cases reach a limit after five blocks (190, 145, 100, 55, 10, 0) and go on
            // from there with a constant delay.
            const double next = std::clamp (delay + c.change_per_block, 0.0, longest);
            line.write (input.data(), block);
            line.read (out.data(), block, delay, next);
            for (int i = 0; i < block; ++i)
            {
                // Index into the history, where the current block takes the last 32 places. With
                // 64 samples of history, i = 0 and a delay of 12.375 it is 32 - 12.375 = 19.625:
                // sample 19 plus 0.625 of the way to sample 20.
                const double position =
                    static_cast<double> (history.size() - block + i) - (delay + (next - delay) * i / block);
                // Before the first input there is no history to compare with.
                if (position < 0.0)
                    continue;
                const auto whole = static_cast<size_t> (position);
                const double fraction = position - static_cast<double> (whole);
                // No delay at all reads the newest sample alone.
                const double next = whole + 1 < history.size() ? history[whole + 1] : history[whole];
                const double expected = history[whole] + fraction * (next - history[whole]);
                ASSERT_NEAR (out[static_cast<size_t> (i)], expected, 2.0e-6)
                    << c.what << " block " << index << " sample " << i;
            }
            delay = next;
        }
    }
}

// A moving source's delay is read on the wide path where the processor has one: it must give
// the baseline path's result to the bit, with and without samples past the last full vector.
TEST (Fractional_delay_line, a_moving_delay_reads_the_same_bits_on_either_path)
{
    struct Case
    {
        const char* what;
        int block;
        double first_delay, change_per_block;
    };
    // The change stays below the block length in these cases, so the read position keeps moving
    // forward: growing by 50 in 64 samples still advances it by about 0.22 a sample.
    const std::vector<Case> cases{
        {"growing slowly", 256, 3.25, 0.7},
        {"shrinking slowly, a tail", 61, 150.0, -1.3},
        {"growing by most of a block", 64, 1.0, 50.0},
        {"shrinking by most of a block, a tail", 29, 180.0, -25.0},
        {"shorter than a vector", 7, 40.0, 3.0},
    };
    for (const auto& c : cases)
    {
        std::vector<float> outputs[2];
        for (const bool baseline : {true, false})
        {
            zk::lanes::baseline_only = baseline;
            zk::Fractional_delay_line line (200.0, c.block);
            // Seeded afresh for each path, so both get the same input.
            juce::Random random (13);
            std::vector<float> input (static_cast<size_t> (c.block)), out (static_cast<size_t> (c.block));
            double delay = c.first_delay;
            for (int index = 0; index < 40; ++index)
            {
                for (auto& sample : input)
                    sample = random.nextFloat() * 2.0f - 1.0f;
                const double next = std::clamp (delay + c.change_per_block, 0.0, 200.0);
                line.write (input.data(), c.block);
                line.read (out.data(), c.block, delay, next);
                outputs[baseline ? 0 : 1].insert (outputs[baseline ? 0 : 1].end(), out.begin(), out.end());
                delay = next;
            }
        }
        // The flag outlives this test, so it is put back for the tests after it. This comes before
        // the first ASSERT, which would leave the function on a failure.
        zk::lanes::baseline_only = false;
        ASSERT_EQ (outputs[0].size(), outputs[1].size());
        for (size_t i = 0; i < outputs[0].size(); ++i)
            ASSERT_EQ (outputs[0][i], outputs[1][i]) << c.what << " sample " << i;
    }
}

TEST (Fractional_delay_line, clamps_delays_to_its_range)
{
    zk::Fractional_delay_line line (50.0, 16);
    std::vector<float> out (16);
    int written = 0;
    for (int block = 0; block < 10; ++block)
    {
        const auto input = ramp_block (written, 16);
        line.write (input.data(), 16);
        line.read (out.data(), 16, 1.0e9, std::numeric_limits<double>::quiet_NaN());
        written += 16;
    }
    // From the longest delay towards 0 (a delay that is not a number counts as 0).
    EXPECT_NEAR (out[0], written - 16 - 50.0, 1.0e-3);
    // The delay goes from 50 to 0 over 16 samples, so one sixteenth of it, 3.125, is left at the
    // last sample. With 160 samples written, out[15] is 159 - 3.125 = 155.875.
    EXPECT_NEAR (out[15], written - 1 - 50.0 * 1.0 / 16.0, 1.0e-3);
    EXPECT_EQ (line.max_delay(), 50.0);
    // An infinite longest delay counts as 0, so no ring has to be sized from it.
    EXPECT_EQ (zk::Fractional_delay_line (std::numeric_limits<double>::infinity(), 16).max_delay(), 0.0);
}
} // namespace
