/*
 * Checks the scene view's camera, from single animated values up to whole projections. The
 * animation tests count ticks by hand; the view tests build an editor on a recording handler, some
 * with settings kept in memory, click its buttons by their text and read the camera back. The
 * matrix tests compare with numbers worked out separately, or go from pixel to scene and back. An
 * editor takes its starting camera from the settings as it is built, so a test fills them first.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Scene_view_fixture.h"
#include "orvn_math/Matrix44d.h"
#include "orvn_scene_view/Scene_projection.h"
#include "zk_utils/Settings_keys.h"

namespace
{
using namespace scene_test;
using zk::math::Matrix44d;
using zk::math::Vec3d;
namespace keys = zk::settings_keys;

using Animated = SceneEditor::AnimatedValue;

// The duration has to be set, since a value made without one moves at once. jump() then puts it in
// place with no animation running.
Animated animated (double value)
{
    Animated a;
    a.duration = 30;
    a.jump (value);
    return a;
}

TEST (Unit, an_animation_takes_thirty_ticks_and_lands_exactly_on_its_target)
{
    auto a = animated (0.1);
    a.animate_to (0.7);
    for (int i = 0; i < 29; ++i)
        a.tick();
    EXPECT_EQ (a.remaining, 1);
    EXPECT_NE (a.value, 0.7);
    a.tick();
    // Adding a rounded step thirty times need not give 0.7 exactly, so the exact comparison
    // demands that the last tick sets the target itself.
    EXPECT_EQ (a.value, 0.7);
    EXPECT_EQ (a.remaining, 0);
    a.tick();
    EXPECT_EQ (a.value, 0.7);
}

TEST (Unit, an_unchanged_target_restarts_nothing_but_nan_counts_as_changed)
{
    auto a = animated (0.0);
    a.animate_to (1.0);
    a.tick();
    a.animate_to (1.0);
    EXPECT_EQ (a.remaining, 29);

    // NaN equals nothing, itself included, so it passes as a new target and the count goes back
    // from 29 to 30.
    a.animate_to (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (a.remaining, 30);
    EXPECT_TRUE (std::isnan (a.target));
}

TEST (Unit, a_new_target_mid_flight_starts_from_the_current_value)
{
    auto a = animated (0.0);
    a.animate_to (1.0);
    for (int i = 0; i < 10; ++i)
        a.tick();
    const double from = a.value;
    a.animate_to (0.0);
    EXPECT_EQ (a.remaining, 30);
    a.tick();
    // The new run covers the distance from the current value to 0 in 30 equal steps, so one tick
    // takes off a thirtieth of that distance, not a thirtieth of the first range of 1.
    EXPECT_NEAR (a.value, from - from / 30.0, 1e-6);
    for (int i = 0; i < 29; ++i)
        a.tick();
    EXPECT_EQ (a.value, 0.0);
}

TEST (Unit, a_zero_duration_jumps_at_once)
{
    Animated a;
    a.animate_to (5.0);
    EXPECT_EQ (a.value, 5.0);
    EXPECT_EQ (a.remaining, 0);
}

struct Preset_case
{
    double rx, ry;
    const char* button;
    double rx_target, ry_target;
};

TEST (Unit, view_presets_turn_the_shorter_way)
{
    // Angles that differ by 360 show the same view, and the target is the one nearest to where the
    // camera stands. TOP from 200 goes to 360, which is 160 degrees away, and not to 0, which is
    // 200 away; RIGHT from 350 goes down to 270. Only TOP tilts, to -90; the other rows level ry
    // at 0.
    const Preset_case cases[] = {
        {350.0, -30.0, "RIGHT", 270.0, 0.0},
        {170.0, -30.0, "FRONT", 180.0, 0.0},
        {0.0, -30.0, "LEFT", 90.0, 0.0},
        {-170.0, -30.0, "BACK", 0.0, 0.0},
        {200.0, -30.0, "TOP", 360.0, -90.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        Recording_handler handler;
        Memory_settings settings;
        settings.numbers[keys::scene_editor_rx] = c.rx;
        settings.numbers[keys::scene_editor_ry] = c.ry;
        SceneEditor editor (&handler, &settings);
        editor.setAllowSourceEditing (true);
        click (editor, c.button);
        EXPECT_EQ (editor.get_rx().target, c.rx_target);
        EXPECT_EQ (editor.get_ry().target, c.ry_target);
        settle (editor);
        EXPECT_EQ (editor.get_rx().value, c.rx_target);
    }
}

TEST (Unit, clicking_top_twice_starts_no_second_animation)
{
    Recording_handler handler;
    SceneEditor editor (&handler);
    click (editor, "TOP");
    tick (editor);
    // The view starts at ry = -15 and rx = 0, so TOP moves only ry. After one tick 29 remain; the
    // second click asks for the same target and must not put the count back to 30.
    EXPECT_EQ (editor.get_ry().remaining, 29);
    click (editor, "TOP");
    EXPECT_EQ (editor.get_ry().remaining, 29);
    EXPECT_EQ (editor.get_rx().remaining, 0);
}

TEST (Unit, a_new_view_starts_in_3d_looking_slightly_down)
{
    Recording_handler handler;
    SceneEditor editor (&handler);
    EXPECT_EQ (editor.get_zoom(), 1.0);
    EXPECT_EQ (editor.get_rx().value, 0.0);
    EXPECT_EQ (editor.get_ry().value, -15.0);
    EXPECT_EQ (editor.get_three_dee().value, 1.0);
    EXPECT_TRUE (editor.details_hidden());
    EXPECT_TRUE (find_button (editor, "3D").getToggleState());
    EXPECT_FALSE (find_button (editor, "SPEAKER SAFE ZONE").isVisible());
    EXPECT_TRUE (find_button (editor, "SOURCES").getToggleState());
    EXPECT_TRUE (find_button (editor, "SPEAKERS").getToggleState());
    EXPECT_FALSE (find_button (editor, "AUTO Z").getToggleState());

    click (editor, "3D");
    // The button's text changes with the mode, so the second click has to look it up as "2D". That
    // click comes 5 ticks into the turn and starts a full 30 again.
    EXPECT_EQ (find_button (editor, "2D").getButtonText(), "2D");
    tick (editor, 5);
    click (editor, "2D");
    EXPECT_EQ (editor.get_three_dee().target, 1.0);
    EXPECT_EQ (editor.get_three_dee().remaining, 30);
}

// The camera written out by hand: P from the field of view, V orbiting the source box's centre.
Matrix44d expected_mvp (
    double three_dee, double zoom, double rx, double ry, double width, double height, const Matrix44f& transform)
{
    // 80 degrees in 3D and 0.1 in 2D, so the flat view is a perspective from very far away.
    const double fov = three_dee * 79.9 + 0.1;
    const auto s = zk::math::widen (transform);
    const Vec3d a = zk::math::transform_point_abs_w (s, {-1, 0, -1});
    const Vec3d b = zk::math::transform_point_abs_w (s, {1, 1, 1});
    // The distance grows with the box's height and shrinks with the zoom. For a height of 1.5 and
    // a zoom of 1.2, 1.5 * 0.8 / 1.2 = 1; divided by tan(20 degrees) this is about 2.75 in 3D, and
    // by tan(0.025 degrees) about 2292 in 2D. The far plane adds d so that it stays behind the box
    // in both.
    const double d = std::abs (a.y - b.y) * 0.8 / zoom / std::tan (fov * M_PI / 720.0);
    const Vec3d m = (a + b) / 2.0;
    const double n = 0.1, f = 100.0 + d;
    // The factor differs from pi / 180 by about 3 parts in 10^8, more than the comparison's
    // tolerance, so it cannot be swapped for M_PI / 180.0.
    const double t = n * std::tan (fov / 2.0 * 0.017453293005625408), r = t * width / height;
    // Rows as written on paper; glm takes columns, so each literal is transposed.
    const Matrix44d p = glm::transpose (
        Matrix44d (n / r, 0, 0, 0, 0, n / t, 0, 0, 0, 0, -(f + n) / (f - n), -2 * f * n / (f - n), 0, 0, -1, 0));
    // ry turns about the x axis, with its sign reversed, and rx about the y axis.
    const double cx = std::cos (-ry * M_PI / 180.0), sx = std::sin (-ry * M_PI / 180.0);
    const double cy = std::cos (rx * M_PI / 180.0), sy = std::sin (rx * M_PI / 180.0);
    const Matrix44d to_camera = glm::transpose (Matrix44d (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -d, 0, 0, 0, 1));
    const Matrix44d tilt = glm::transpose (Matrix44d (1, 0, 0, 0, 0, cx, -sx, 0, 0, sx, cx, 0, 0, 0, 0, 1));
    const Matrix44d orbit = glm::transpose (Matrix44d (cy, 0, sy, 0, 0, 1, 0, 0, -sy, 0, cy, 0, 0, 0, 0, 1));
    const Matrix44d to_centre = glm::transpose (Matrix44d (1, 0, 0, -m.x, 0, 1, 0, -m.y, 0, 0, 1, -m.z, 0, 0, 0, 1));
    // Read from the right: the box's centre moves to the origin, the scene is turned about y,
    // tilted about x, and then pushed d away from the camera.
    return p * (to_camera * tilt * orbit * to_centre);
}

TEST (Unit, the_camera_matches_the_hand_built_projection_and_view_in_3d_and_2d)
{
    for (const bool three_dee : {true, false})
    {
        SCOPED_TRACE (three_dee ? "3D" : "2D");
        Recording_handler handler;
        handler.transform = zk::math::make_scale_translation ({2.0f, 1.5f, 3.0f}, {0.5f, -1.0f, 0.25f});
        Memory_settings settings;
        settings.numbers = {
            {keys::scene_editor_zoom, 1.2}, {keys::scene_editor_rx, 30.0}, {keys::scene_editor_ry, -20.0}};
        settings.flags[keys::scene_editor_three_dee] = three_dee;
        SceneEditor editor (&handler, &settings);
        editor.setAllowSourceEditing (true);
        editor.setSize (1400, 900);
        tick (editor);

        const Matrix44d actual = editor.get_mvp();
        const Matrix44d expected = expected_mvp (three_dee ? 1.0 : 0.0, 1.2, 30.0, -20.0, 1400, 900, handler.transform);
        // The tolerance is relative above 1. In 2D the projection holds 1 / tan(0.05 degrees),
        // about 1146, for which a fixed 1e-12 would be close to the rounding of a double.
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                EXPECT_NEAR (actual[column][row],
                             expected[column][row],
                             1e-12 * std::max (1.0, std::abs (expected[column][row])))
                    << "row " << row << ", column " << column;
    }
}

TEST (Unit, a_segment_behind_the_camera_is_cut_at_the_near_plane_or_sent_off_screen)
{
    // Looking down -z from the origin, 90 degrees wide: the near plane is z = -0.1.
    const Matrix44d p = glm::transpose (Matrix44d (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.002, -0.2002, 0, 0, -1, 0));

    const auto both_behind = zk::scene_view::project (p, {0, 0, 1}, {1, 1, 2});
    EXPECT_EQ (both_behind.getStart(), juce::Point<float> (0.0f, -1000.0f));
    EXPECT_EQ (both_behind.getEnd(), juce::Point<float> (0.0f, -1000.0f));

    // (1, 0, -1) stays; (1, 0, 1) moves to (1, 0, -0.1), which lies at x = 1 / 0.1.
    const auto one_behind = zk::scene_view::project (p, {1, 0, -1}, {1, 0, 1});
    EXPECT_NEAR (one_behind.getStartX(), 1.0f, 1e-6f);
    EXPECT_NEAR (one_behind.getEndX(), 10.0f, 1e-4f);
    EXPECT_NEAR (one_behind.getEndY(), 0.0f, 1e-6f);
    const auto reversed = zk::scene_view::project (p, {1, 0, 1}, {1, 0, -1});
    EXPECT_NEAR (reversed.getStartX(), 10.0f, 1e-4f);
    EXPECT_NEAR (reversed.getEndX(), 1.0f, 1e-6f);
}

// A line reaching far off the view keeps its part near the view, on the same line; one
// wholly far off, or not finite, has none.
TEST (Unit, only_the_part_of_a_line_near_the_view_is_drawn)
{
    using zk::scene_view::drawable_part;
    const juce::Line<float> inside (10, 20, 300, 200);
    EXPECT_EQ (drawable_part (inside), inside);

    const juce::Line<float> far_end (100, 50, -5.6751e25f, 3.0e25f);
    const auto part = drawable_part (far_end);
    ASSERT_TRUE (part.has_value());
    EXPECT_EQ (part->getStart(), far_end.getStart());
    EXPECT_TRUE (zk::scene_view::drawable (*part));
    // x reaches its limit of 5e4 first: at x = -5e4 the line is at about y = 26534, still within
    // the limit.
    EXPECT_NEAR (part->getEndX(), -5.0e4, 1.0);
    // Still on the line through both ends: the slope is kept.
    const double slope = (3.0e25 - 50.0) / (-5.6751e25 - 100.0);
    EXPECT_NEAR ((part->getEndY() - 50.0) / (part->getEndX() - 100.0), slope, 1e-6);

    const auto across = drawable_part ({-1.0e9f, 0.0f, 1.0e9f, 0.0f});
    ASSERT_TRUE (across.has_value());
    EXPECT_FLOAT_EQ (across->getStartX(), -5.0e4f);
    EXPECT_FLOAT_EQ (across->getEndX(), 5.0e4f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The second line passes over the whole width but at y = 1e6, so no part of it is near the
    // view.
    for (const auto& none : {juce::Line<float> (1.0e9f, 1.0e9f, 2.0e9f, 1.0e9f),
                             juce::Line<float> (-1.0e30f, 1.0e6f, 1.0e30f, 1.0e6f),
                             juce::Line<float> (nan, 0.0f, 1.0f, 1.0f),
                             juce::Line<float> (0.0f, 0.0f, std::numeric_limits<float>::infinity(), 1.0f)})
        EXPECT_FALSE (drawable_part (none).has_value()) << none.getStartX() << " " << none.getEndX();
}

TEST (Unit, a_pixel_taken_into_the_scene_and_back_lands_on_itself)
{
    for (const bool three_dee : {true, false})
    {
        SCOPED_TRACE (three_dee ? "3D" : "2D");
        Recording_handler handler;
        handler.transform = zk::math::make_scale_translation ({4.0f, 2.0f, 4.0f}, {0.0f, -1.0f, 0.0f});
        Memory_settings settings;
        settings.flags[keys::scene_editor_three_dee] = three_dee;
        settings.numbers[keys::scene_editor_ry] = -35.0;
        SceneEditor editor (&handler, &settings);
        editor.setAllowSourceEditing (true);
        editor.setSize (1400, 900);
        tick (editor);
        // The scene's own transform is included, so screen_to_world() answers in source space,
        // before that transform. Depth is the z after projection, which is why ndc.z must come
        // back equal to it.
        const Matrix44d m = editor.get_mvp() * zk::math::widen (handler.transform);
        for (const double depth : {0.0, 1.0})
            for (const auto pixel :
                 {juce::Point<double> (700, 450), juce::Point<double> (13.5, 870.25), juce::Point<double> (1390, 3)})
            {
                const auto world = editor.screen_to_world (m, {pixel.x, pixel.y, depth});
                ASSERT_TRUE (world.has_value());
                const Vec3d ndc = zk::math::transform_point_abs_w (m, *world);
                const auto back = zk::scene_view::ndc_to_pixel (ndc.x, ndc.y, 1400, 900);
                EXPECT_NEAR (back.x, pixel.x, 1e-6) << "depth " << depth;
                EXPECT_NEAR (back.y, pixel.y, 1e-6) << "depth " << depth;
                EXPECT_NEAR (ndc.z, depth, 1e-6);
            }
    }
}

TEST (Unit, a_matrix_that_cannot_be_inverted_is_reported)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // All zeros, two equal rows, a NaN, and a determinant of 1e-310, which is not zero but whose
    // reciprocal overflows a double to infinity.
    const Matrix44d cases[] = {
        Matrix44d (0.0),
        glm::transpose (Matrix44d (1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1)),
        Matrix44d (1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, nan, 0, 0, 0, 0, 1),
        Matrix44d (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-310),
    };
    for (const auto& m : cases)
        EXPECT_FALSE (zk::math::invert (m).has_value());
    EXPECT_TRUE (
        zk::math::invert (glm::transpose (Matrix44d (2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1))).has_value());

    Recording_handler handler;
    SceneEditor editor (&handler);
    EXPECT_FALSE (editor.screen_to_world (Matrix44d (0.0), {300, 300, 0}).has_value());
    // The identity can be inverted, so here the refusal comes from the view having no width or
    // height to scale a pixel by.
    editor.setSize (0, 0);
    EXPECT_FALSE (editor.screen_to_world (Matrix44d (1.0), {0, 0, 0}).has_value());
}
} // namespace
