/*
 * Checks find_invalid_setup_values, which returns one message for each unusable value in a setup
 * and an empty list when there is none. The parameterised test starts from a valid setup, lets the
 * case spoil a single value and expects exactly one message, word for word. The plain tests cover
 * the other side: setups and channels that must pass, and several faults reported together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Standard_layouts.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_geometry/Speaker_setup_validation.h"

namespace
{
using namespace zk::orvane::model;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One fault and its message. The spoil function receives a setup with two speakers, one sub and
// one direct output, so it may index those without checking.
struct Value_case
{
    const char* name;
    std::function<void (Speaker_setup&)> spoil;
    std::string expected;
};

class Setup_values : public testing::TestWithParam<Value_case>
{
};

TEST_P (Setup_values, non_finite_values_are_refused)
{
    // The default setup has no subs and no direct outputs. One of each is added so that the cases
    // can spoil an element in all three groups.
    auto setup = get_default_speaker_setup();
    setup.groups[Speaker_type::SUB].speakers.push_back (standard_layouts::speaker_at ("Sub", 0, -1, 0, 2));
    setup.groups[Speaker_type::DIRECT].speakers.push_back (standard_layouts::speaker_at ("Cue", 0, 0, 0, 3));
    GetParam().spoil (setup);
    // ElementsAre also fails on extra messages, so one bad value must not be reported twice or
    // drag in a neighbour.
    EXPECT_THAT (find_invalid_setup_values (setup), testing::ElementsAre (GetParam().expected));
}

// The group decides the wording: speaker, woofer or direct output. The channel cases sit just
// outside the accepted range (-2 and 1024) and at both ends of int. The lowest int is written as
// -2147483647 - 1 because 2147483648 does not fit an int, so negating that literal would not give
// an int either.
INSTANTIATE_TEST_SUITE_P (
    Speaker_setup_validation,
    Setup_values,
    testing::Values (Value_case{"speaker_x",
                                [] (Speaker_setup& s) { s.groups[0].speakers[0].position.x = nan; },
                                "ERROR: speaker named 'Left' has no valid position.\n"},
                     Value_case{"woofer_z",
                                [] (Speaker_setup& s) { s.groups[1].speakers[0].position.z = -inf; },
                                "ERROR: woofer named 'Sub' has no valid position.\n"},
                     Value_case{"direct_y",
                                [] (Speaker_setup& s) { s.groups[2].speakers[0].position.y = inf; },
                                "ERROR: direct output named 'Cue' has no valid position.\n"},
                     Value_case{"gain",
                                [] (Speaker_setup& s) { s.groups[0].speakers[1].gain = inf; },
                                "ERROR: speaker named 'Right' has no valid gain.\n"},
                     Value_case{"channel_below_none",
                                [] (Speaker_setup& s) { s.groups[0].speakers[0].output_channel = -2; },
                                "ERROR: speaker named 'Left' has no valid output channel (-2).\n"},
                     Value_case{"channel_very_negative",
                                [] (Speaker_setup& s) { s.groups[2].speakers[0].output_channel = -2147483647 - 1; },
                                "ERROR: direct output named 'Cue' has no valid output channel (-2147483648).\n"},
                     Value_case{"channel_above_cap",
                                [] (Speaker_setup& s) { s.groups[1].speakers[0].output_channel = 1024; },
                                "ERROR: woofer named 'Sub' has no valid output channel (1024).\n"},
                     Value_case{"channel_huge",
                                [] (Speaker_setup& s) { s.groups[0].speakers[1].output_channel = 2147483647; },
                                "ERROR: speaker named 'Right' has no valid output channel (2147483647).\n"},
                     Value_case{"highcut",
                                [] (Speaker_setup& s) { s.groups[0].highcut_frequency = nan; },
                                "ERROR: the crossover frequency of the speakers is not a valid number.\n"},
                     Value_case{"lowcut",
                                [] (Speaker_setup& s) { s.groups[1].lowcut_frequency = inf; },
                                "ERROR: the crossover frequency of the woofers is not a valid number.\n"},
                     Value_case{"attenuation",
                                [] (Speaker_setup& s) { s.groups[0].attenuation_factor = nan; },
                                "ERROR: the distance compensation of the speakers is not a valid number.\n"}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Speaker_setup_validation, usable_setups_pass)
{
    EXPECT_TRUE (find_invalid_setup_values (get_default_speaker_setup()).empty());
    // A setup without speakers passes too; this function judges values, not whether a layout is
    // complete.
    EXPECT_TRUE (find_invalid_setup_values (Speaker_setup()).empty());
}

// Marks the accepted side of the limits: -1, meaning no channel, is the lowest value that passes,
// and max_output_channel itself still passes. Together with the refused -2 and 1024 above, this
// catches a limit that is off by one at the lower end.
TEST (Speaker_setup_validation, no_channel_and_the_channels_up_to_the_cap_pass)
{
    for (const int channel : {-1, 0, 1, 63, max_output_channel})
    {
        auto setup = get_default_speaker_setup();
        setup.groups[0].speakers[0].output_channel = channel;
        EXPECT_TRUE (find_invalid_setup_values (setup).empty()) << "channel " << channel;
    }
}

// The search must not stop at the first fault. The first speaker has both a bad position and a bad
// gain, which count separately, and the second speaker's position makes three.
TEST (Speaker_setup_validation, every_problem_is_listed)
{
    auto setup = get_default_speaker_setup();
    setup.groups[0].speakers[0].position.x = nan;
    setup.groups[0].speakers[0].gain = nan;
    setup.groups[0].speakers[1].position.z = nan;
    EXPECT_EQ (find_invalid_setup_values (setup).size(), 3u);
}
} // namespace
