#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "DSP/Processor/Presence_filter.h"

namespace
{
using SpatialEffects::Presence_filter;

TEST (Presence_filter, FourLanesMatchOneByOne)
{
    const struct
    {
        float presence;
        double lfe;
    } settings[] = {{0.5f, 0.0}, {1.0f, 1.0}, {0.1f, -0.5}, {0.8f, 0.25}};

    std::array<Presence_filter, 4> lanes{}, single{};
    std::array<std::vector<float>, 4> lane_samples, single_samples;
    juce::Random random (7);
    for (std::size_t k = 0; k < 4; ++k)
    {
        lanes[k].set (settings[k].presence, settings[k].lfe, 0.01f, 0.025f, 0.25f);
        single[k].set (settings[k].presence, settings[k].lfe, 0.01f, 0.025f, 0.25f);
        for (int i = 0; i < 1000; ++i)
            lane_samples[k].push_back (random.nextFloat() * 2.0f - 1.0f);
        single_samples[k] = lane_samples[k];
    }

    // Two calls, so the state carries over between blocks on both paths.
    for (const auto& [offset, length] : {std::pair{0, 600}, std::pair{600, 400}})
    {
        Presence_filter::process_four ({&lanes[0], &lanes[1], &lanes[2], &lanes[3]},
                                       {lane_samples[0].data() + offset,
                                        lane_samples[1].data() + offset,
                                        lane_samples[2].data() + offset,
                                        lane_samples[3].data() + offset},
                                       length);
        for (std::size_t k = 0; k < 4; ++k)
            single[k].process (single_samples[k].data() + offset, length);
    }
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t i = 0; i < 1000; ++i)
            ASSERT_NEAR (lane_samples[k][i], single_samples[k][i], 1e-6f) << k << " " << i;
}

TEST (Presence_filter, ANonFiniteInputLeavesNoStateBehind)
{
    std::array<Presence_filter, 4> lanes{};
    for (auto& filter : lanes)
        filter.set (0.5f, 0.0, 0.01f, 0.025f, 0.25f);
    std::array<std::vector<float>, 4> samples;
    for (auto& s : samples)
        s.assign (64, 0.5f);
    samples[2][10] = std::numeric_limits<float>::quiet_NaN();
    Presence_filter::process_four ({&lanes[0], &lanes[1], &lanes[2], &lanes[3]},
                                   {samples[0].data(), samples[1].data(), samples[2].data(), samples[3].data()},
                                   64);
    for (const auto& section : lanes[2].sections)
        EXPECT_EQ (section.y1, 0.0f);
    EXPECT_NE (lanes[0].sections[2].y1, 0.0f);
}
} // namespace
