/*
 * Checks that EQs built to follow another one filter exactly as a separately set EQ does. Every
 * step changes one parameter, then sends the same noise through the reference, one follower alone
 * and two followers in a joint call. Settings and filter states build up over the steps, so a
 * difference in one block can also show in later ones.
 */
#include "Eq_fixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace eq_test;

struct Change
{
    const char* id;
    float value;
};

// Each step changes the leader and a reference EQ alike; the followers must give, in the very
// next block, what the reference gives, to the bit: on their own and side by side.
TEST (Following_eq, filters_with_its_leaders_values_from_the_next_block_on)
{
    // The leader is declared before the followers, so it is destroyed after them.
    Eq_instance leader, reference;
    std::vector<std::unique_ptr<Eq>> followers;
    std::vector<Eq*> side_by_side;
    for (int i = 0; i < 3; ++i)
    {
        followers.push_back (std::make_unique<Eq> (Eq::Following{}, leader.processor));
        followers.back()->setRateAndBufferSizeDetails (48000.0, 64);
        side_by_side.push_back (followers.back().get());
    }

    // The audition switch alone selects no band, as the index still has its default of 8; the last
    // step picks band 3.
    const Change steps[] = {
        {"EQ Model", 2.0f},
        {"EQ Gain Band 30", 6.0f},
        {"EQ Frequency Band 50", 3000.0f},
        {"EQ Type 70", 6.0f},
        {"post", -3.0f},
        {"EQ Model", 0.0f},
        {"EQ Q Band 20", 0.8f},
        {"EQ Mode", 2.0f},
        {"EQ Audition", 1.0f},
        {"auditionIndex", 3.0f},
    };
    juce::MidiBuffer midi;
    int block = 0;
    for (const auto& step : steps)
    {
        leader.set (step.id, step.value);
        reference.set (step.id, step.value);
        ASSERT_EQ (leader.get (step.id), reference.get (step.id)) << step.id;

        auto expected = noise (64, ++block);
        std::vector<std::vector<float>> alone (1, expected), together (2, expected);
        reference.run (expected);
        float* one[] = {alone[0].data()};
        juce::AudioBuffer<float> buffer (one, 1, 64);
        followers[0]->processBlock (buffer, midi);
        float* channels[] = {together[0].data(), together[1].data()};
        // Starting at index 1 leaves out the follower that has just run alone, so each follower
        // filters each block once and its filter states keep pace with the reference.
        Eq::processChannels (side_by_side.data() + 1, channels, 2, 64);

        EXPECT_EQ (alone[0], expected) << "after " << step.id;
        EXPECT_EQ (together[0], expected) << "after " << step.id;
        EXPECT_EQ (together[1], expected) << "after " << step.id;
    }
}
} // namespace
