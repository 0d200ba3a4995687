/*
 * Tests how a speaker layout is turned into a triangulated one. post_process_speakers takes the
 * listed speakers, drops unusable or doubled ones, sorts them, adds copies when there are only one
 * or two, and adds floor twins below the speakers on the outline. From these it builds triangles
 * and, if the second argument is true, a safe zone with its centre. The tests check the
 * synthesised speakers by exact name and position, then the geometry on whole layouts against a
 * brute-force hull. The last ones check that repeated calls and calls on earlier output give the
 * same result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "Hull_checks.h"
#include "Standard_layouts.h"
#include "common/Log_capture.h"
#include "orvn_geometry/Speaker_post_processing.h"

namespace
{
using standard_layouts::speaker_at;
using zk::orvane::model::post_process_speakers;
using zk::orvane::model::remove_synthesized;
using zk::orvane::model::Speaker;

using Position_d = std::array<double, 3>;

struct Expected_speaker
{
    std::string name;
    double x, y, z;
    // Unset where the outline walk is not what a case is about.
    std::optional<bool> extruded;
};

void expect_speakers (const std::vector<Speaker>& actual, const std::vector<Expected_speaker>& expected)
{
    // Ends the helper on a size mismatch, before the loop could index past the shorter list. The
    // calling test still continues.
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].name, expected[i].name) << "speaker " << i;
        // Positions are compared exactly and in order, so a case also fixes where copies and twins
        // stand in the list. Expected values have to be computed with the same rounding as the
        // real ones.
        EXPECT_EQ (actual[i].position.x, expected[i].x) << actual[i].name;
        EXPECT_EQ (actual[i].position.y, expected[i].y) << actual[i].name;
        EXPECT_EQ (actual[i].position.z, expected[i].z) << actual[i].name;
        // An empty optional skips the check; a contained false is still compared.
        if (expected[i].extruded)
        {
            EXPECT_EQ (actual[i].extrude_to_bottom, *expected[i].extruded) << actual[i].name;
        }
    }
}

std::vector<std::string> names_of (const std::vector<Speaker>& speakers)
{
    std::vector<std::string> names;
    for (const auto& s : speakers)
        names.push_back (s.name);
    return names;
}

TEST (Speaker_post_processing, empty_input_gives_an_empty_record)
{
    // Nothing to work on is a valid input: the lists stay empty and the centre stays at the
    // origin.
    const auto result = post_process_speakers ({}, true);
    EXPECT_TRUE (result.input_speakers.empty());
    EXPECT_TRUE (result.speakers.empty());
    EXPECT_TRUE (result.triangles.empty());
    EXPECT_TRUE (result.safe_zone.empty());
    EXPECT_EQ (result.center, Vec3f (0.0f));
}

TEST (Speaker_post_processing, one_speaker_gets_two_copies_and_three_floor_twins)
{
    auto solo = speaker_at ("Solo", 0.0, 0.0, 2.0, 3);
    solo.__set_gain (0.5);
    const auto result = post_process_speakers ({solo}, true);
    // The copies stand 1 to each side and 1 less in z, (0, 0, 2) giving (-1, 0, 1) and (1, 0, 1),
    // which makes a triangle out of a single point. All three are on the outline, so each gets a
    // twin at y = -1. Listed speakers come first, then copies, then twins.
    expect_speakers (result.speakers,
                     {{"Solo", 0.0, 0.0, 2.0, true},
                      {"Solo copy 1", -1.0, 0.0, 1.0, true},
                      {"Solo copy 2", 1.0, 0.0, 1.0, true},
                      {"Solo extruded", 0.0, -1.0, 2.0, true},
                      {"Solo copy 1 extruded", -1.0, -1.0, 1.0, true},
                      {"Solo copy 2 extruded", 1.0, -1.0, 1.0, true}});
    // Copies and twins take over channel and gain from their source, even a twin made from a copy.
    for (const auto& s : result.speakers)
    {
        EXPECT_EQ (s.output_channel, 3) << s.name;
        EXPECT_EQ (s.gain, 0.5) << s.name;
    }
    EXPECT_FALSE (result.triangles.empty());
    EXPECT_FALSE (result.safe_zone.empty());
}

struct Pair_case
{
    const char* name;
    Position_d first, second;
    // Which way the copies are offset by the single-precision 0.1.
    bool along_x;
};

class Speaker_post_processing_pairs : public testing::TestWithParam<Pair_case>
{
};

TEST_P (Speaker_post_processing_pairs, copies_widen_the_pair_into_a_strip)
{
    const auto& c = GetParam();
    const auto result = post_process_speakers ({speaker_at ("A", c.first[0], c.first[1], c.first[2], 0),
                                                speaker_at ("B", c.second[0], c.second[1], c.second[2], 1)},
                                               true);
    // Widening the float keeps its rounding error, about 0.1000000015. Writing 0.1 as a double
    // would fail the exact comparison below.
    const double offset = 0.1f;
    const double dx = c.along_x ? offset : 0.0;
    const double dz = c.along_x ? 0.0 : offset;
    // Binding the temporary pair to a const reference keeps it alive to the end of the test, so a
    // and b stay valid.
    const auto& [a, b] = std::pair{c.first, c.second};
    // The four entries are cut out with begin() + 4, which needs at least four. Floor twins may
    // follow them and are not looked at here.
    ASSERT_GE (result.speakers.size(), 4u);
    expect_speakers ({result.speakers.begin(), result.speakers.begin() + 4},
                     {{"A", a[0], a[1], a[2], {}},
                      {"B", b[0], b[1], b[2], {}},
                      {"A copy", a[0] + dx, a[1], a[2] + dz, {}},
                      {"B copy", b[0] + dx, b[1], b[2] + dz, {}}});
    EXPECT_EQ (result.speakers[2].output_channel, 0);
    EXPECT_EQ (result.speakers[3].output_channel, 1);
}

// A pair that differs in z is widened along x, the others along z. The stacked pair has no
// horizontal direction at all and takes the z offset too.
INSTANTIATE_TEST_SUITE_P (Speaker_post_processing,
                          Speaker_post_processing_pairs,
                          testing::Values (Pair_case{"side_by_side", {-1, 0, 0}, {1, 0, 0}, false},
                                           Pair_case{"front_back", {0, 0, -1}, {0, 0, 1}, true},
                                           Pair_case{"stacked", {0, 0, 0}, {0, 1, 0}, false}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Speaker_post_processing, speakers_are_sorted_by_position)
{
    const auto result = post_process_speakers (standard_layouts::ring_5_0(), true);
    // Only the first five are in order of x, because the floor twins are appended behind them. The
    // record of the input keeps its original order.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_LE (result.speakers[i - 1].position.x, result.speakers[i].position.x);
    EXPECT_EQ (result.input_speakers, standard_layouts::ring_5_0());
}

TEST (Speaker_post_processing, of_two_speakers_at_one_position_the_first_stays)
{
    const auto layout = standard_layouts::ring_5_0();
    auto input = layout;
    auto twin = layout[2];
    twin.__set_name ("Doubled");
    // Put in front, so the added speaker is the first of the two at that position and layout[2] is
    // the one to go. The input record still holds all 5 + 1 = 6.
    input.insert (input.begin(), twin);
    const auto result = post_process_speakers (input, true);
    EXPECT_EQ (result.input_speakers.size(), 6u);
    const auto names = names_of (result.speakers);
    EXPECT_EQ (std::count (names.begin(), names.end(), "Doubled"), 1);
    EXPECT_EQ (std::count (names.begin(), names.end(), layout[2].name), 0);
}

TEST (Speaker_post_processing, real_speakers_with_synthesised_looking_names_or_on_the_floor_stay)
{
    auto layout = standard_layouts::ring_8();
    // Each of these has something in common with a synthesised speaker: a height of -1, or a name
    // ending like that of a copy or twin. That alone must not get it removed.
    const std::vector<Speaker> look_alikes{speaker_at ("Floor", 0.0, -1.0, 0.5, 8),
                                           speaker_at ("Desk copy", 0.3, 0.2, -0.5, 9),
                                           speaker_at ("Wall extruded", 0.0, 1.0, 1.0, 10),
                                           speaker_at ("S1 extruded", 0.5, -1.0, 0.5, 11),
                                           speaker_at ("S2 copy 1", 0.2, 0.3, 0.4, 12)};
    layout.insert (layout.end(), look_alikes.begin(), look_alikes.end());

    const auto result = post_process_speakers (layout, true);
    for (const auto& look_alike : look_alikes)
        EXPECT_EQ (std::count_if (result.speakers.begin(),
                                  result.speakers.end(),
                                  [&] (const Speaker& s)
                                  { return s.name == look_alike.name && s.position == look_alike.position; }),
                   1)
            << look_alike.name;
    EXPECT_FALSE (result.triangles.empty());
    EXPECT_FALSE (result.safe_zone.empty());
}

TEST (Speaker_post_processing, floor_speaker_on_the_outline_gets_no_coincident_twin)
{
    auto layout = standard_layouts::ring_8();
    // A twin would be put at y = -1, exactly where this speaker already stands, and two points at
    // one place would upset the triangulation. It is still marked as extruded, since it is on the
    // outline.
    layout.push_back (speaker_at ("Floor", 0.0, -1.0, 3.0, 8));
    const auto result = post_process_speakers (layout, true);
    const auto names = names_of (result.speakers);
    EXPECT_EQ (std::count (names.begin(), names.end(), "Floor"), 1);
    EXPECT_EQ (std::count (names.begin(), names.end(), "Floor extruded"), 0);
    const auto floor = std::find (names.begin(), names.end(), "Floor") - names.begin();
    EXPECT_TRUE (result.speakers[static_cast<std::size_t> (floor)].extrude_to_bottom);
}

TEST (Speaker_post_processing, speakers_with_non_finite_values_are_skipped)
{
    auto layout = standard_layouts::ring_8();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One case each for NaN in a position, infinity in a position and infinity in the gain. One
    // such value would spread through the sums of the geometry, and NaN also breaks the ordering a
    // sort relies on.
    layout.push_back (speaker_at ("No x", nan, 0.0, 0.0, 8));
    layout.push_back (speaker_at ("Far away", 0.0, inf, 0.0, 9));
    auto loud = speaker_at ("Loud", 0.5, 0.5, 0.5, 10);
    loud.__set_gain (inf);
    layout.push_back (loud);

    const auto result = post_process_speakers (layout, true);
    // The input record keeps the skipped speakers too: 8 + 3 = 11.
    EXPECT_EQ (result.input_speakers.size(), 11u);
    for (const auto& s : result.speakers)
    {
        EXPECT_TRUE (std::isfinite (s.position.x) && std::isfinite (s.position.y) && std::isfinite (s.position.z));
        EXPECT_TRUE (std::isfinite (s.gain));
    }
    // Equal to the ring processed alone, so the skipped speakers have no influence on order,
    // outline or twins.
    EXPECT_EQ (post_process_speakers (standard_layouts::ring_8(), true).speakers, result.speakers);
}

TEST (Speaker_post_processing, three_speakers_on_a_line_extrude_the_first_two)
{
    const auto result = post_process_speakers (
        {speaker_at ("L", -1, 0, 0, 0), speaker_at ("C", 0, 0, 0, 1), speaker_at ("R", 1, 0, 0, 2)}, true);
    // On a line the outline walk closes after its first two points, so R is not marked and gets no
    // twin: 3 + 2 = 5 speakers.
    expect_speakers (result.speakers,
                     {{"L", -1, 0, 0, true},
                      {"C", 0, 0, 0, true},
                      {"R", 1, 0, 0, false},
                      {"L extruded", -1, -1, 0, true},
                      {"C extruded", 0, -1, 0, true}});
}

// A speaker straight above a floor speaker, both as far from the outline centre
// (half a metre below ear height): their horizontal directions coincide and the
// outline walk circles between them without getting back to its start.
TEST (Speaker_post_processing, outline_walk_that_does_not_close_stops_with_one_line)
{
    Stream_capture clog;
    // Speakers a and floor share x = -2 and z = -1. Their heights 0 and -1 are both 0.5 away from
    // the centre height of -0.5, so the two directions are equally long and flatten to the same
    // point.
    const auto result = post_process_speakers ({speaker_at ("a", -2, 0, -1, 0),
                                                speaker_at ("b", -1, 0.5, 2, 1),
                                                speaker_at ("c", -2, 0.5, 1, 2),
                                                speaker_at ("floor", -2, -1, -1, 3),
                                                speaker_at ("d", 1, -0.5, 1, 4),
                                                speaker_at ("e", 1, 0.5, 2, 5)},
                                               true);
    const auto text = clog.text();
    // Six speakers, so the walk gives up after 6 steps.
    const std::string line = "speaker outline did not close after 6 steps\n";
    // The line must open the text, and the search from position 1 shows that it is not repeated.
    // Other output may follow it.
    ASSERT_EQ (text.find (line), 0u) << text;
    EXPECT_EQ (text.find (line, 1), std::string::npos);
    EXPECT_GE (result.speakers.size(), 6u);
}

TEST (Speaker_post_processing, failed_triangulation_is_logged_and_leaves_no_triangles)
{
    Stream_capture clog;
    // Every direction lies in one vertical plane through the projection centre,
    // so the unrolled points share one elevation.
    const auto result = post_process_speakers (
        {speaker_at ("L", -1, 0, 0, 0), speaker_at ("C", 0, 0, 0, 1), speaker_at ("R", 1, 0, 0, 2)}, true);
    // The whole text is compared, letter by letter, so the message has to keep its exact spelling.
    // It also shows that the outline walk closed without complaint.
    EXPECT_EQ (clog.text(), "Eek! Coincident points! while triagulating\n");
    // A failed triangulation does not discard the speakers: the three listed ones and two twins
    // are still returned, and the centre falls back to the origin although a safe zone was asked
    // for.
    EXPECT_EQ (result.speakers.size(), 5u);
    EXPECT_TRUE (result.triangles.empty());
    EXPECT_TRUE (result.safe_zone.empty());
    EXPECT_EQ (result.center, Vec3f (0.0f));
}

TEST (Speaker_post_processing, remove_synthesized_strips_only_what_was_made_from_a_listed_speaker)
{
    // A name counts only together with its source and the matching place. B copy 1 has no B in the
    // list, A copy stands a full 1 from A instead of 0.1, and the last A extruded is above A and
    // not on the floor, so these three stay. A copy 1 extruded goes, being the twin of a copy of
    // A.
    std::vector<Speaker> speakers{speaker_at ("A", 0, 0, 2, 0),
                                  speaker_at ("A copy 1", -1, 0, 1, 0),
                                  speaker_at ("A copy 2", 1, 0, 1, 0),
                                  speaker_at ("A extruded", 0, -1, 2, 0),
                                  speaker_at ("A copy 1 extruded", -1, -1, 1, 0),
                                  speaker_at ("B copy 1", -1, 0, 1, 1),
                                  speaker_at ("A copy", 0, 0, 3, 2),
                                  speaker_at ("A extruded", 0, 1, 2, 3)};
    remove_synthesized (speakers);
    EXPECT_EQ (names_of (speakers), (std::vector<std::string>{"A", "B copy 1", "A copy", "A extruded"}));
}

class Speaker_post_processing_layouts : public testing::TestWithParam<const char*>
{
};

std::vector<Speaker> layout_named (const std::string& name)
{
    if (name == "stereo")
        return standard_layouts::stereo();
    if (name == "ring_5_0")
        return standard_layouts::ring_5_0();
    if (name == "ring_8")
        return standard_layouts::ring_8();
    if (name == "layout_7_1_4")
        return standard_layouts::layout_7_1_4();
    if (name == "dome_24")
        return standard_layouts::dome_24();
    // Names not matched above end up here, so a new parameter needs its own branch or it will run
    // dome_64 again.
    return standard_layouts::dome_64();
}

TEST_P (Speaker_post_processing_layouts, triangulate_with_a_safe_zone_inside_the_speakers)
{
    Stream_capture clog;
    Juce_log_capture log;
    const auto result = post_process_speakers (layout_named (GetParam()), true);
    ASSERT_FALSE (result.triangles.empty());
    ASSERT_FALSE (result.safe_zone.empty());

    std::vector<Vec3f> positions;
    for (const auto& s : result.speakers)
        positions.emplace_back (s.position.x, s.position.y, s.position.z);
    // Triangle indices refer to result.speakers, with copies and twins included, and not to the
    // input list.
    for (const auto& t : result.triangles)
        for (const auto i : t.indices)
            ASSERT_LT (i, positions.size());
    // Computed by brute force from the positions alone, so an error in the hull code under test
    // cannot hide itself here.
    const auto speaker_hull = hull_checks::supporting_planes (positions);
    // The negative margin demands that the centre lies at least 0.001 inside each plane. The
    // corners below may stick out by up to 0.002, which leaves room for single-precision rounding.
    EXPECT_TRUE (hull_checks::inside (speaker_hull, result.center, -1e-3));
    for (const auto& face : result.safe_zone)
        for (const auto& corner : face.vertices)
            EXPECT_TRUE (hull_checks::inside (speaker_hull, corner, 0.002));

    // Coplanar corners (flat layouts, floor twins) still give a hull that passes
    // its self-check: nothing is logged.
    EXPECT_EQ (clog.text(), "");
    EXPECT_TRUE (log.lines.empty());
}

TEST_P (Speaker_post_processing_layouts, is_idempotent_on_its_own_output)
{
    const auto first = post_process_speakers (layout_named (GetParam()), true);
    // The input now contains the copies and twins of the first run. Equality means that they are
    // recognised and rebuilt at the same places, and do not become sources of further copies and
    // twins.
    const auto second = post_process_speakers (first.speakers, true);
    EXPECT_EQ (second.speakers, first.speakers);
    EXPECT_EQ (second.triangles.size(), first.triangles.size());
    EXPECT_EQ (second.center, first.center);
}

TEST_P (Speaker_post_processing_layouts, without_safe_zone_the_centre_stays_at_the_origin)
{
    // The flag turns off only the safe zone and the centre derived from it; triangles are still
    // built.
    const auto result = post_process_speakers (layout_named (GetParam()), false);
    EXPECT_FALSE (result.triangles.empty());
    EXPECT_TRUE (result.safe_zone.empty());
    EXPECT_EQ (result.center, Vec3f (0.0f));
}

// The last layout's triangles and safe zone are kept for the next call with the same
// positions: a layout that differs in one speaker, even slightly, gets its own.
TEST (Speaker_post_processing, a_layout_processed_again_gets_its_own_result_and_never_the_last_ones)
{
    const auto dome = standard_layouts::dome_24();
    auto moved = dome;
    moved[3].position.y += 0.5;
    auto nudged = dome;
    // The smallest possible step of a double towards 10, too small to survive the conversion to
    // float.
    nudged[0].position.x = std::nextafter (nudged[0].position.x, 10.0);

    const auto first = post_process_speakers (dome, true);
    const auto other = post_process_speakers (moved, true);
    // The centres have to differ, or a kept result of the dome handed out for the moved layout
    // would go unnoticed.
    EXPECT_NE (other.center, first.center);
    const auto again = post_process_speakers (dome, true);
    EXPECT_EQ (again.center, first.center);
    EXPECT_EQ (again.safe_zone.size(), first.safe_zone.size());
    EXPECT_EQ (again.triangles.size(), first.triangles.size());
    // Bounded by both sizes, because the size check above is an EXPECT and does not stop the test.
    for (std::size_t t = 0; t < first.triangles.size() && t < again.triangles.size(); ++t)
        EXPECT_EQ (again.triangles[t].indices, first.triangles[t].indices) << t;

    // Different in the last bit of a double, the same in float: the same triangles.
    const auto near = post_process_speakers (nudged, true);
    EXPECT_EQ (near.center, first.center);
    EXPECT_EQ (post_process_speakers (moved, true).center, other.center);

    // Several layouts are kept: each one asked again, between others and after more than are
    // kept, gets its own result.
    const std::vector<std::vector<Speaker>> layouts{
        dome, moved, standard_layouts::ring_8(), standard_layouts::layout_7_1_4(), standard_layouts::dome_64()};
    // Results of the first round over the five layouts, kept as the reference for the second.
    std::vector<zk::orvane::model::Processed_speakers> fresh;
    for (const auto& layout : layouts)
        fresh.push_back (post_process_speakers (layout, true));
    // The order covers the layout used last (4), the one used longest ago (0), the same one twice
    // in a row (2, 2), and returns to 0 and 4 after others came between.
    for (const std::size_t i : {4u, 0u, 2u, 2u, 1u, 3u, 0u, 4u})
    {
        const auto again_i = post_process_speakers (layouts[i], true);
        EXPECT_EQ (again_i.center, fresh[i].center) << i;
        // Fatal on purpose of the loop below, which uses only the size of the fresh list as its
        // bound.
        ASSERT_EQ (again_i.triangles.size(), fresh[i].triangles.size()) << i;
        EXPECT_EQ (again_i.safe_zone.size(), fresh[i].safe_zone.size()) << i;
        for (std::size_t t = 0; t < fresh[i].triangles.size(); ++t)
            EXPECT_EQ (again_i.triangles[t].indices, fresh[i].triangles[t].indices) << i << " " << t;
    }
}

// Runs the three parameterised tests on six layouts, 18 in all. The strings serve as test names as
// well, so they may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Speaker_post_processing,
                          Speaker_post_processing_layouts,
                          testing::Values ("stereo", "ring_5_0", "ring_8", "layout_7_1_4", "dome_24", "dome_64"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace
