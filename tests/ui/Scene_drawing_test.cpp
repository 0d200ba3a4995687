/*
 * Renders the scene view into images and checks single pixels or counts of them. top_view() and
 * level_view() build an editor on the fixture's handler and settings and tick it once; a test then
 * paints it and can find where a scene point lies through pixel_of(), which uses the editor's own
 * camera. The sources, the transform and the settings are therefore put in place before the editor
 * is built.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Scene_view_fixture.h"
#include "Ui_fixture.h"
#include "orvn_scene_view/Scene_projection.h"
#include "zk_utils/Settings_keys.h"

namespace
{
using namespace scene_test;
using zk::math::Vec3d;
namespace keys = zk::settings_keys;

constexpr juce::uint32 background = 0xff252525;

juce::Image snapshot (SceneEditor& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

int count_pixels (const juce::Image& image, const std::function<bool (juce::Colour)>& keep)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += keep (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

bool is_grey_above (juce::Colour c, int level)
{
    const int low = std::min ({c.getRed(), c.getGreen(), c.getBlue()});
    const int high = std::max ({c.getRed(), c.getGreen(), c.getBlue()});
    // The channels may differ by 3, and the darkest has to be strictly above the level. The
    // background is such a grey too: with level 0 it passes, with 0x90 it does not.
    return high - low <= 3 && low > level;
}

// The pixel of a source-space point under the view's camera.
juce::Point<int> pixel_of (const SceneEditor& editor, const Matrix44f& transform, const Vec3d& p)
{
    // The scene transform applies first and the camera after it. The cast below cuts off the
    // fraction, so a thin line may be drawn in the next pixel; the checks on the grid line and the
    // compass circle therefore look one pixel to either side.
    const Vec3d ndc = zk::math::transform_point_abs_w (editor.get_mvp() * zk::math::widen (transform), p);
    const auto pixel = zk::scene_view::ndc_to_pixel (ndc.x, ndc.y, editor.getWidth(), editor.getHeight());
    return {static_cast<int> (pixel.x), static_cast<int> (pixel.y)};
}

class Scene_drawing : public Themed_test
{
protected:
    // The SCENE page's view as an empty settings file leaves it: 2D, looking straight down.
    std::unique_ptr<SceneEditor> top_view (int width, int height)
    {
        auto editor = std::make_unique<SceneEditor> (&handler, &settings);
        editor->setAllowSourceEditing (true);
        editor->setSize (width, height);
        tick (*editor);
        return editor;
    }

    // Level with the floor, in 3D, looking along -z.
    std::unique_ptr<SceneEditor> level_view (int width, int height)
    {
        // This changes the fixture's settings for the rest of the test, so a later top_view()
        // would be level too. Tests that need both ask for the top view first.
        settings.numbers[keys::scene_editor_ry] = 0.0;
        settings.flags[keys::scene_editor_three_dee] = true;
        return top_view (width, height);
    }

    Recording_handler handler;
    Memory_settings settings;
};

TEST_F (Scene_drawing, the_corners_show_the_background_at_both_sizes)
{
    for (const auto& size : {juce::Point<int> (600, 600), juce::Point<int> (1400, 900)})
    {
        SceneEditor editor (&handler);
        editor.setSize (size.x, size.y);
        tick (editor);
        const auto image = snapshot (editor);
        EXPECT_TRUE (samePixel (image, 2, 2, background));
        EXPECT_TRUE (samePixel (image, size.x - 3, size.y - 3, background));
    }
}

TEST_F (Scene_drawing, the_3d_view_shows_the_floor_grid_and_no_compass)
{
    SceneEditor editor (&handler);
    editor.setSize (1400, 900);
    tick (editor);
    const auto image = painted (editor);
    // Blended edge pixels do not have the exact grid colour and are not counted.
    EXPECT_GT (count_pixels (image, [] (juce::Colour c) { return sameColour (c, 0xff333333); }), 200);
    EXPECT_EQ (count_pixels (image, [] (juce::Colour c) { return is_grey_above (c, 0xd0); }), 0);
}

TEST_F (Scene_drawing, the_2d_top_view_fades_the_room_out_and_the_compass_in)
{
    auto editor = top_view (1400, 900);
    const auto image = painted (*editor);
    // The grid line z = 0 beyond the compass, and the edge of the source box.
    for (const double x : {1.3, 1.4, 1.5})
    {
        const auto at = pixel_of (*editor, handler.transform, {x, 0.0, 0.0});
        for (int dy = -1; dy <= 1; ++dy)
            EXPECT_TRUE (samePixel (image, at.x, at.y + dy, background));
    }
    const auto box_edge = pixel_of (*editor, handler.transform, {-1.0, 0.0, 0.5});
    EXPECT_TRUE (samePixel (image, box_edge.x, box_edge.y, background));

    // The circle of radius 2/3, between two spokes.
    const double angle = juce::MathConstants<double>::pi / 8.0;
    const auto on_circle =
        pixel_of (*editor, handler.transform, {2.0 / 3.0 * std::cos (angle), 0.0, 2.0 / 3.0 * std::sin (angle)});
    // Smoothing spreads a thin line over neighbouring pixels, so the brightest of nine is taken;
    // it has to be well above the background's 0x25.
    int brightest = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (const auto c = image.getPixelAt (on_circle.x + dx, on_circle.y + dy); is_grey_above (c, 0))
                brightest = std::max (brightest, static_cast<int> (c.getRed()));
    EXPECT_GT (brightest, 0x60);
    EXPECT_GT (count_pixels (image, [] (juce::Colour c) { return is_grey_above (c, 0x90); }), 500)
        << "circles, spokes and labels";
}

TEST_F (Scene_drawing, the_drag_plane_is_the_floor_looking_down_and_the_back_wall_looking_level)
{
    auto down = top_view (600, 600);
    // The plane is chosen while painting: until then the normal is zero, so the view has to be
    // painted before it is read.
    EXPECT_EQ (down->get_drag_plane_normal(), Vec3d (0.0, 0.0, 0.0)) << "before the first paint";
    painted (*down);
    EXPECT_EQ (down->get_drag_plane_normal(), Vec3d (0.0, -1.0, 0.0));

    auto level = level_view (600, 600);
    painted (*level);
    EXPECT_EQ (level->get_drag_plane_normal(), Vec3d (0.0, 0.0, -1.0));
}

TEST_F (Scene_drawing, the_legend_shows_only_with_the_info_button_on)
{
    auto editor = top_view (1400, 900);
    const juce::uint32 dots[] = {0xffffffff, 0xff4e7ba6, 0xff1cb2af, 0xffe63659, 0xff6b7b80, 0xffb2c02f};
    auto image = snapshot (*editor);
    // The rows are 25 pixels apart, with the dots at y = 187 to 312. They are checked as
    // background first, so that the colours found later are due to the button.
    for (int row = 0; row < 6; ++row)
        EXPECT_TRUE (samePixel (image, 59, 175 + 25 * row + 12, background));

    click (*editor, "i");
    EXPECT_FALSE (editor->details_hidden());
    EXPECT_TRUE (find_button (*editor, "SPEAKER SAFE ZONE").isVisible());
    image = snapshot (*editor);
    for (int row = 0; row < 6; ++row)
        EXPECT_TRUE (samePixel (image, 59, 175 + 25 * row + 12, dots[row])) << "row " << row;
}

TEST_F (Scene_drawing, a_view_without_size_or_with_a_broken_transform_paints_only_its_background)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Three ways to leave the camera nothing to work with: all zeros, which makes w 0; a NaN in
    // the x translation; and a y scale of 0, which gives the box no height to derive the camera's
    // distance from.
    Matrix44f flat;
    flat.columns = glm::mat4 (0.0f);
    Matrix44f broken;
    broken.columns[3][0] = nan;
    Matrix44f no_height = zk::math::make_scale_translation ({1.0f, 0.0f, 1.0f}, {});
    handler.sources.push_back (make_source ("a", 0, 0.0, 0.5, 0.0));
    for (const auto& transform : {flat, broken, no_height})
    {
        handler.transform = transform;
        auto editor = level_view (300, 200);
        const auto image = painted (*editor);
        EXPECT_EQ (count_pixels (image, [] (juce::Colour c) { return !sameColour (c, background); }), 0);
    }

    handler.transform = {};
    SceneEditor empty (&handler);
    empty.setSize (0, 0);
    tick (empty);
    EXPECT_TRUE (samePixel (painted (empty), 0, 0, background));
    // Width over height would be 0 / 0 here, which is NaN, so the view has to keep it out of its
    // matrix.
    EXPECT_TRUE (zk::math::all_finite (empty.get_mvp()));
}
// A scene transform of any size reaches the view from a peer: what it puts far off the view is
// left out (the rasteriser's coordinates would overflow), the rest is drawn as before.
TEST_F (Scene_drawing, a_scene_transform_that_throws_the_room_far_off_the_view_leaves_it_out)
{
    handler.sources.push_back (make_source ("a", 0, 0.0, 0.5, 0.0));
    // Scales as a peer sent them: one far beyond the view, one next to nothing.
    handler.transform = zk::math::make_scale_translation ({793.0f, 1.2e-11f, 1.6e25f}, {});
    for (const bool level : {false, true})
    {
        SCOPED_TRACE (level ? "level" : "top");
        auto editor = level ? level_view (300, 200) : top_view (300, 200);
        editor->setAllowSourceEditing (true);
        tick (*editor);
        // Reaching this line matters as much as the pixel: painting has to get through with a
        // scale of 1.6e25.
        EXPECT_TRUE (samePixel (painted (*editor), 0, 0, background));
        // A scaled display, where the rasteriser first bounds each path in whole pixels.
        juce::Image half (juce::Image::ARGB, 150, 100, true);
        // At half size the 300 x 200 view fills the 150 x 100 image exactly.
        // paintEntireComponent() draws the view and its children through the transform, which is
        // why that is added first.
        juce::Graphics g (half);
        g.addTransform (juce::AffineTransform::scale (0.5f));
        editor->paintEntireComponent (g, false);
        EXPECT_TRUE (samePixel (half, 0, 0, background));
    }
}
} // namespace
