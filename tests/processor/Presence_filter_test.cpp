/*
 * Tests the presence filter's processing of several channels at once. One test holds it to the
 * exact samples of filters run singly, with baseline_only on and off; the other checks that a NaN
 * in one channel clears that channel's filter state and leaves its neighbour's alone.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "DSP/Processor/Presence_filter.h"
#include "orvn_math/Channel_lanes.h"

namespace
{
using SpatialEffects::Presence_filter;

// Eleven filters: a full group of lanes, and one partly filled, on either path.
TEST (Presence_filter, lanes_match_one_by_one_to_the_bit_on_either_path)
{
    const struct
    {
        float presence;
        double lfe;
    } settings[] = {{0.5f, 0.0}, {1.0f, 1.0}, {0.1f, -0.5}, {0.8f, 0.25}};
    constexpr std::size_t count = 11;

    for (const bool baseline : {true, false})
    {
        SCOPED_TRACE (baseline ? "baseline" : "wide");
        zk::lanes::baseline_only = baseline;
        std::array<Presence_filter, count> lanes{}, single{};
        std::array<std::vector<float>, count> lane_samples, single_samples;
        juce::Random random (7);
        for (std::size_t k = 0; k < count; ++k)
        {
            const auto& setting = settings[k % 4];
            // Repeats the four settings, scaled down by 5 % for each further group of four, so no
            // two filters have the same presence and swapped lanes would show. Filter 5, for
            // example, gets 1.0 * 0.95 = 0.95, and filter 9 gets 1.0 * 0.90 = 0.90.
            const float presence = setting.presence * (1.0f - 0.05f * float (k / 4));
            lanes[k].set (presence, setting.lfe, 0.01f, 0.025f, 0.25f);
            single[k].set (presence, setting.lfe, 0.01f, 0.025f, 0.25f);
            for (int i = 0; i < 1000; ++i)
                lane_samples[k].push_back (random.nextFloat() * 2.0f - 1.0f);
            // Both sides start from the same noise, as processing overwrites it.
            single_samples[k] = lane_samples[k];
        }

        // Two calls, so the state carries over between blocks on both paths.
        std::array<Presence_filter*, count> filters{};
        for (std::size_t k = 0; k < count; ++k)
            filters[k] = &lanes[k];
        // The blocks cover all 1000 samples, and 603 leaves a remainder of 3 when divided by four.
        for (const auto& [offset, length] : {std::pair{0, 603}, std::pair{603, 397}})
        {
            std::array<float*, count> channels{};
            for (std::size_t k = 0; k < count; ++k)
                channels[k] = lane_samples[k].data() + offset;
            Presence_filter::process_side_by_side (filters.data(), channels.data(), count, length);
            for (std::size_t k = 0; k < count; ++k)
                single[k].process (single_samples[k].data() + offset, length);
        }
        for (std::size_t k = 0; k < count; ++k)
            ASSERT_EQ (lane_samples[k], single_samples[k]) << k;
    }
    // Put back, because the flag outlives this test.
    zk::lanes::baseline_only = false;
}

TEST (Presence_filter, a_non_finite_input_leaves_no_state_behind)
{
    std::array<Presence_filter, 4> lanes{};
    for (auto& filter : lanes)
        filter.set (0.5f, 0.0, 0.01f, 0.025f, 0.25f);
    std::array<std::vector<float>, 4> samples;
    for (auto& s : samples)
        s.assign (64, 0.5f);
    // Sample 10 of 64, so 53 ordinary samples follow; a NaN kept in the state would carry on into
    // the output of each of them.
    samples[2][10] = std::numeric_limits<float>::quiet_NaN();
    std::array<Presence_filter*, 4> filters{&lanes[0], &lanes[1], &lanes[2], &lanes[3]};
    std::array<float*, 4> channels{samples[0].data(), samples[1].data(), samples[2].data(), samples[3].data()};
    Presence_filter::process_side_by_side (filters.data(), channels.data(), 4, 64);
    for (const auto& section : lanes[2].sections)
        EXPECT_EQ (section.y1, 0.0f);
    // Filter 0 went through the same call with finite input, so its state must survive: the
    // clearing is per channel.
    EXPECT_NE (lanes[0].sections[2].y1, 0.0f);
}
} // namespace
