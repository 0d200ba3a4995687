/*
 * Checks the queries on a Speaker_setup: the default setup, the number of output channels it
 * needs, its centre, the render method that is really played and the matrix from source space to
 * room space. Setups come from get_default_speaker_setup or from setup_with, and a test changes
 * one aspect before it asks the query. Matrix values are compared through
 * expect_scale_translation, so a change in the expected form of the matrix belongs there. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "Standard_layouts.h"
#include "orvn_geometry/Speaker_setup_queries.h"

namespace
{
using namespace zk::orvane::model;
using standard_layouts::speaker_at;

// Indexes the groups without resizing, so it relies on a new Speaker_setup already holding them.
// BCAP makes the matrix follow the layout; tests that need another method overwrite it afterwards.
Speaker_setup setup_with (const std::vector<Speaker>& speakers, const std::vector<Speaker>& subs = {})
{
    Speaker_setup setup;
    setup.groups[Speaker_type::SPEAKER].speakers = speakers;
    setup.groups[Speaker_type::SUB].speakers = subs;
    setup.__set_render_method (Render_method::BCAP);
    return setup;
}

// Pins the whole matrix, not just the interesting elements. For scale 3 and translation (3, 0, 2),
// row 0 must read 3 0 0 3, row 2 must read 0 0 3 2 and row 3 must read 0 0 0 1.
void expect_scale_translation (const Matrix44f& m, float scale, const Vec3f& translation)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            float expected = row == column ? (row == 3 ? 1.0f : scale) : 0.0f;
            // Row 3 is left out because its last element is the 1 of an affine matrix, set just
            // above.
            if (column == 3 && row < 3)
                expected = translation[row];
            EXPECT_FLOAT_EQ (m (row, column), expected) << "row " << row << " column " << column;
        }
    // The non-uniform flag is expected although the three scales are equal here.
    EXPECT_EQ (m.state, Matrix44f::affine | Matrix44f::non_uniform_scale);
}

TEST (Speaker_setup_queries, default_setup_is_a_stereo_pair)
{
    const auto setup = get_default_speaker_setup();
    ASSERT_EQ (setup.groups.size(), 3u);
    const auto& speakers = setup.groups[Speaker_type::SPEAKER].speakers;
    ASSERT_EQ (speakers.size(), 2u);
    // Whole speakers are compared, so the gain of 1 that speaker_at sets is pinned along with
    // name, position and channel.
    EXPECT_EQ (speakers[0], speaker_at ("Left", -1.0, 0.0, 0.0, 0));
    EXPECT_EQ (speakers[1], speaker_at ("Right", 1.0, 0.0, 0.0, 1));
    EXPECT_FALSE (speakers[0].extrude_to_bottom);
    EXPECT_EQ (setup.groups[Speaker_type::SPEAKER].highcut_frequency, 80.0);
    EXPECT_EQ (setup.groups[Speaker_type::SUB].lowcut_frequency, 80.0);
    EXPECT_EQ (setup.groups[Speaker_type::SPEAKER].lowcut_frequency, 0.0);
    EXPECT_TRUE (setup.groups[Speaker_type::SUB].speakers.empty());
    EXPECT_TRUE (setup.groups[Speaker_type::DIRECT].speakers.empty());
    EXPECT_EQ (setup.render_method, Render_method::HRTF);
    EXPECT_EQ (setup.hrtf_settings, HRTFSettings());
}

// The name becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores.
struct Channel_case
{
    const char* name;
    std::vector<int> speaker_channels;
    std::vector<int> sub_channels;
    std::vector<int> direct_channels;
    std::size_t expected;
};

class Required_channels : public testing::TestWithParam<Channel_case>
{
};

// Distinct channels count, not entries and not the highest number: {0, 1}, {2}, {3, 1} has five
// entries but needs 4, and {3, 9} needs 2 rather than 10. A channel of -1 counts like the others.
TEST_P (Required_channels, count_distinct_values_of_all_groups)
{
    const auto& c = GetParam();
    Speaker_setup setup;
    const std::vector<const std::vector<int>*> groups{&c.speaker_channels, &c.sub_channels, &c.direct_channels};
    // The index doubles as the Speaker_type: 0 for speakers, 1 for subs, 2 for direct outputs.
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const auto channel : *groups[g])
            setup.groups[g].speakers.push_back (speaker_at ("x", 0.0, 0.0, 0.0, channel));
    EXPECT_EQ (get_required_channel_count (setup), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Speaker_setup_queries,
                          Required_channels,
                          testing::Values (Channel_case{"empty", {}, {}, {}, 0},
                                           Channel_case{"default", {0, 1}, {}, {}, 2},
                                           Channel_case{"shared", {0, 0, 5}, {}, {}, 2},
                                           Channel_case{"gaps", {3, 9}, {}, {}, 2},
                                           Channel_case{"negative", {0, -1}, {}, {}, 2},
                                           Channel_case{"all_groups", {0, 1}, {2}, {3, 1}, 4}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Speaker_setup_queries, centre_is_the_bounding_box_middle_of_speakers_and_subs)
{
    auto setup =
        setup_with ({speaker_at ("a", -3, 0, -2, 0), speaker_at ("b", 1, 4, 2, 1)}, {speaker_at ("sub", 5, -1, 0, 2)});
    // A direct output this far away would move the centre on each axis if it were counted.
    setup.groups[Speaker_type::DIRECT].speakers.push_back (speaker_at ("far", 100, 100, 100, 3));
    // The box spans x -3 to 5, y -1 to 4 and z -2 to 2. Only y tells the middle of the box (1.5)
    // from the mean of the positions (1).
    const auto centre = get_center (setup);
    EXPECT_EQ (centre.x, 1.0);
    EXPECT_EQ (centre.y, 1.5);
    EXPECT_EQ (centre.z, 0.0);
    // Without speakers there is no box, and the origin is the answer.
    EXPECT_EQ (get_center (setup_with ({})), Position());
}

TEST (Speaker_setup_queries, missing_groups_are_an_error)
{
    Speaker_setup setup;
    // Only the speaker group is left, so looking up the subs must throw instead of reading past
    // the end.
    setup.groups.resize (1);
    setup.__set_render_method (Render_method::BCAP);
    EXPECT_THROW (get_center (setup), std::out_of_range);
    EXPECT_THROW (get_source_space_to_room_space_matrix (setup), std::out_of_range);
}

// What decides is the number of distinct outputs, not of speakers: a sub on channel 2 makes three
// outputs and turns HRTF into BCAP, while a sub sharing channel 0 leaves two and keeps HRTF.
TEST (Speaker_setup_queries, hrtf_plays_binaurally_only_on_two_outputs_and_other_methods_play_as_they_are)
{
    const auto pair = std::vector<Speaker>{speaker_at ("L", -1.0, 0.0, 0.0, 0), speaker_at ("R", 1.0, 0.0, 0.0, 1)};
    const auto one = std::vector<Speaker>{speaker_at ("L", -1.0, 0.0, 0.0, 0)};
    const auto sub = std::vector<Speaker>{speaker_at ("Sub", 0.0, 0.0, 0.0, 2)};
    const auto sub_on_the_left = std::vector<Speaker>{speaker_at ("Sub", 0.0, 0.0, 0.0, 0)};
    struct Case
    {
        const char* what;
        Speaker_setup setup;
        Render_method::type method, played;
    };
    const Case cases[] = {
        {"a pair", setup_with (pair), Render_method::HRTF, Render_method::HRTF},
        {"one speaker", setup_with (one), Render_method::HRTF, Render_method::BCAP},
        {"a pair and a subwoofer", setup_with (pair, sub), Render_method::HRTF, Render_method::BCAP},
        {"a pair and a subwoofer on the left's output",
         setup_with (pair, sub_on_the_left),
         Render_method::HRTF,
         Render_method::HRTF},
        {"a pair on loudspeakers", setup_with (pair), Render_method::BCAP, Render_method::BCAP},
        {"one speaker, internal HRTF",
         setup_with (one),
         Render_method::HRTF_INTERNAL_BCAP,
         Render_method::HRTF_INTERNAL_BCAP},
    };
    // Taken by value, because the cases are const and the method still has to be set on the setup.
    for (auto c : cases)
    {
        SCOPED_TRACE (c.what);
        // setup_with left BCAP in place, so this must come before the queries.
        c.setup.__set_render_method (c.method);
        EXPECT_EQ (played_render_method (c.setup), c.played);
        // Keeps the two queries in step: renders_binaurally is true exactly when HRTF is played,
        // which rules out HRTF_INTERNAL_BCAP.
        EXPECT_EQ (played_render_method (c.setup) == Render_method::HRTF, renders_binaurally (c.setup));
    }
}

TEST (Speaker_setup_queries, binaural_setup_scales_by_ten)
{
    expect_scale_translation (get_source_space_to_room_space_matrix (get_default_speaker_setup()), 10.0f, Vec3f (0.0f));
}

// The same two speakers as in the binaural case, now measured: half of the x extent from -1 to 1
// is 1.
TEST (Speaker_setup_queries, default_pair_on_loudspeakers_scales_by_one)
{
    auto setup = get_default_speaker_setup();
    setup.__set_render_method (Render_method::BCAP);
    expect_scale_translation (get_source_space_to_room_space_matrix (setup), 1.0f, Vec3f (0.0f));
}

TEST (Speaker_setup_queries, dome_scales_by_its_height)
{
    const auto setup = setup_with ({speaker_at ("l", -3, 0, 0, 0),
                                    speaker_at ("r", 3, 0, 0, 1),
                                    speaker_at ("f", 0, 0, -2, 2),
                                    speaker_at ("b", 0, 0, 2, 3),
                                    speaker_at ("top", 0, 4, 0, 4)});
    // The top at 4 beats half the x extent (3) and half the z extent (2).
    expect_scale_translation (get_source_space_to_room_space_matrix (setup), 4.0f, Vec3f (0.0f));
}

// The translation is the middle of the box in x (0 to 6) and z (0 to 4). The middle in y would be
// 0.5, but the expected height stays 0.
TEST (Speaker_setup_queries, off_centre_layout_is_followed_horizontally_only)
{
    const auto setup =
        setup_with ({speaker_at ("l", 0, 1, 0, 0), speaker_at ("r", 6, 2, 0, 1)}, {speaker_at ("sub", 3, -1, 4, 2)});
    // Half the x extent (3) beats the top (2) and half the z extent (2).
    expect_scale_translation (get_source_space_to_room_space_matrix (setup), 3.0f, Vec3f (3.0f, 0.0f, 2.0f));
}

// An empty layout has no extent; a scale of 0 taken from it would collapse every source onto one
// point.
TEST (Speaker_setup_queries, no_speakers_scale_by_one)
{
    expect_scale_translation (get_source_space_to_room_space_matrix (setup_with ({})), 1.0f, Vec3f (0.0f));
}

// The result must equal that of the two finite speakers alone: half of -3 to 3 gives 3, centred on
// 0. The bad speaker's valid y of 1 is below that and cannot change the scale.
TEST (Speaker_setup_queries, non_finite_speaker_positions_do_not_spread_into_the_matrix)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto setup =
        setup_with ({speaker_at ("l", -3, 0, 0, 0), speaker_at ("r", 3, 0, 0, 1), speaker_at ("bad", nan, 1, 0, 2)});
    expect_scale_translation (get_source_space_to_room_space_matrix (setup), 3.0f, Vec3f (0.0f));
}
} // namespace
