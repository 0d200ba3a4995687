/*
 * Checks what the scene view draws for speakers, subwoofers and sources by reading single pixels
 * at projected room positions. Expected colours come from blending a marker colour over the same
 * pixel of a view without that marker, or from limits wide enough to tell two markers apart. A
 * view has to be sized and ticked before a position is projected, because the projection uses its
 * current matrix and size. Triangle sorting, incomplete setups and the limit of the label cache
 * are tested here too.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Scene_view_fixture.h"
#include "Ui_fixture.h"
#include "orvn_scene_view/Scene_projection.h"

namespace
{
using namespace scene_test;
using zk::math::Matrix44d;
using zk::math::Vec3d;
namespace model = zk::orvane::model;

// The generated __set_ functions of Thrift also mark an optional field as present, which a plain
// assignment would not do.
model::Speaker make_speaker (const std::string& name, double x, double y, double z)
{
    model::Speaker speaker;
    speaker.__set_name (name);
    model::Position position;
    position.__set_x (x);
    position.__set_y (y);
    position.__set_z (z);
    speaker.__set_position (position);
    speaker.__set_gain (1.0);
    return speaker;
}

// Group 0 holds the speakers and group 1 the subwoofers, while the third group stays empty. Both
// lists are taken by value and moved in, so a caller's own list is left as it was.
model::Speaker_setup make_setup (std::vector<model::Speaker> speakers, std::vector<model::Speaker> subwoofers = {})
{
    model::Speaker_setup setup;
    setup.groups.resize (3);
    setup.groups[0].speakers = std::move (speakers);
    setup.groups[1].speakers = std::move (subwoofers);
    return setup;
}

// Four speakers around the listener at ear height: all on the outline, so each gets a twin
// on the floor named "<name> extruded".
model::Speaker_setup ring()
{
    return make_setup ({make_speaker ("L", -1.5, 0, 0.5),
                        make_speaker ("R", 1.5, 0, 0.5),
                        make_speaker ("F", 0.5, 0, -1.5),
                        make_speaker ("B", 0.5, 0, 1.5)});
}

// Projects p with the view's current matrix; the casts cut the fraction off, which gives the pixel
// that contains the point. The handler's source transform is not applied, so for sources this
// holds only while that transform changes nothing.
juce::Point<int> room_pixel (const SceneEditor& editor, const Vec3d& p)
{
    const Vec3d ndc = zk::math::transform_point_abs_w (editor.get_mvp(), p);
    const auto pixel = zk::scene_view::ndc_to_pixel (ndc.x, ndc.y, editor.getWidth(), editor.getHeight());
    return {static_cast<int> (pixel.x), static_cast<int> (pixel.y)};
}

// colour at alpha over what lay beneath, as the software renderer blends it.
juce::uint32 over (juce::Colour beneath, juce::Colour colour, int alpha)
{
    return beneath.overlaidWith (colour.withAlpha (static_cast<juce::uint8> (alpha))).getARGB();
}

class Scene_markers : public Themed_test
{
protected:
    // A preview: speakers and subwoofers on, sources off, 3D looking slightly down.
    std::unique_ptr<SceneEditor> preview (const model::Speaker_setup& setup)
    {
        // The caller owns the view, which keeps a pointer to the fixture's handler. The tick comes
        // last so that the view has taken in its size and setup before a test projects positions
        // with it.
        auto editor = std::make_unique<SceneEditor> (&handler);
        editor->setAllowSourceEditing (false);
        editor->setSize (600, 600);
        editor->set_speaker_setup (setup, {});
        tick (*editor);
        return editor;
    }

    Recording_handler handler;
};

TEST_F (Scene_markers, triangles_split_by_their_turn_on_screen)
{
    struct Case
    {
        Vec3f a, b, c;
        // Which of the two paths the triangle is expected in. Both false means it is dropped.
        bool front, back;
    };
    // With the identity matrix and a scale of 100, the first triangle has corners (0, 0), (50, 0)
    // and (0, 50). The second swaps two corners and so turns the other way. The third has its
    // corners on one line, and the fourth has legs of 0.1 pixel; both are too thin to belong to
    // either side.
    const Case cases[] = {
        {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, true, false},
        {{0, 0, 0}, {0, 0.5f, 0}, {0.5f, 0, 0}, false, true},
        {{0, 0, 0}, {0.25f, 0.25f, 0}, {0.5f, 0.5f, 0}, false, false},
        {{0, 0, 0}, {0.001f, 0, 0}, {0, 0.001f, 0}, false, false},
    };
    for (const auto& c : cases)
    {
        zk::triangulation::Triangle triangle;
        triangle.vertices = {c.a, c.b, c.c};
        const auto [front, back] =
            SceneEditor::triangles_to_paths (Matrix44d (1.0), juce::AffineTransform::scale (100.0f), {triangle});
        EXPECT_EQ (front.isEmpty(), !c.front);
        EXPECT_EQ (back.isEmpty(), !c.back);
        if (c.front)
        {
            // 0.5 times the scale of 100 gives the 50 pixels of each side.
            EXPECT_EQ (front.getBounds(), juce::Rectangle<float> (0, 0, 50, 50));
        }
        if (c.back)
        {
            EXPECT_EQ (back.getBounds(), juce::Rectangle<float> (0, 0, 50, 50));
        }
    }
}

TEST_F (Scene_markers, a_setup_without_its_groups_is_drawn_empty)
{
    SceneEditor editor (&handler);
    model::Speaker_setup setup;
    // First no group at all, then speakers without a subwoofer group: the view may not index a
    // group before checking that it is there.
    setup.groups.clear();
    EXPECT_NO_THROW (editor.set_speaker_setup (setup, {1.0f, 2.0f, 3.0f}));
    setup.groups.resize (1);
    setup.groups[0].speakers = {make_speaker ("L", -1, 0, 0)};
    EXPECT_NO_THROW (editor.set_speaker_setup (setup, {}));
    // The setup is handed back with its single group, not filled up to three, and the one without
    // groups was counted as received too.
    EXPECT_EQ (editor.shown_setup(), setup);
    EXPECT_EQ (editor.setups_received(), 2);
}

TEST_F (Scene_markers, a_speaker_is_a_white_dot_at_three_quarters_over_what_lies_beneath)
{
    // The two views share size and camera and differ only in their setup, so the pixel of the
    // empty one is what lies beneath the marker in the other.
    auto empty = preview (make_setup ({}));
    auto shown = preview (ring());
    const auto at = room_pixel (*shown, {-1.5, 0, 0.5});
    const auto beneath = painted (*empty).getPixelAt (at.x, at.y);
    EXPECT_TRUE (samePixel (painted (*shown), at.x, at.y, over (beneath, juce::Colours::white, 0xbf)));
    // 0xbf is 191 of 255, about 0.75. Over 0x25 (37) white gives 37 + 218 * 191 / 255 = 200, which
    // is 0xc8.
    EXPECT_TRUE (
        sameColour (juce::Colour (over (juce::Colour (0xff252525), juce::Colours::white, 0xbf)), 0xffc8c8c8, 3));
}

TEST_F (Scene_markers, hidden_details_leave_out_synthesised_speakers_and_their_colours)
{
    auto empty = preview (make_setup ({}));
    auto speakers = ring().groups[0].speakers;
    // This speaker is part of the setup itself, not derived by the view, and still gets no dot
    // while details are hidden.
    speakers.push_back (make_speaker ("L copy", -1.0, 0.5, -1.0));
    auto shown = preview (make_setup (speakers, {make_speaker ("Sub", -0.5, 0, -1.5)}));
    const auto nothing = painted (*empty);

    const auto speaker = room_pixel (*shown, {1.5, 0, 0.5});
    // The twin shares x and z with its speaker and sits at y = -1.
    const auto twin = room_pixel (*shown, {1.5, -1, 0.5});
    const auto copy = room_pixel (*shown, {-1.0, 0.5, -1.0});
    const auto woofer = room_pixel (*shown, {-0.5, 0, -1.5});
    auto image = painted (*shown);
    EXPECT_TRUE (samePixel (
        image, speaker.x, speaker.y, over (nothing.getPixelAt (speaker.x, speaker.y), juce::Colours::white, 0xbf)));
    EXPECT_TRUE (samePixel (image, twin.x, twin.y, nothing.getPixelAt (twin.x, twin.y).getARGB()))
        << "no extruded twin";
    EXPECT_TRUE (samePixel (image, copy.x, copy.y, nothing.getPixelAt (copy.x, copy.y).getARGB())) << "no copy";
    EXPECT_TRUE (samePixel (
        image, woofer.x, woofer.y, over (nothing.getPixelAt (woofer.x, woofer.y), juce::Colour (0xff4e7ba6), 0xbf)));

    // With details the outline speakers turn border-coloured and their twins show.
    click (*shown, "i");
    // The earlier image is a snapshot, so the view is painted again. The click leaves the camera
    // alone, and the pixel positions worked out above stay valid.
    image = painted (*shown);
    const auto border = image.getPixelAt (speaker.x, speaker.y);
    // A white dot would have blue and green close together; a gap of more than 40 shows that the
    // colour has changed.
    EXPECT_LT (border.getBlue(), border.getGreen() - 40) << hex (border);
    EXPECT_FALSE (sameColour (image.getPixelAt (twin.x, twin.y), nothing.getPixelAt (twin.x, twin.y).getARGB(), 10));
    EXPECT_FALSE (sameColour (image.getPixelAt (copy.x, copy.y), nothing.getPixelAt (copy.x, copy.y).getARGB(), 10));
}

TEST_F (Scene_markers, the_nearer_of_two_overlapping_markers_is_drawn_on_top)
{
    for (const bool speaker_above : {true, false})
    {
        SCOPED_TRACE (speaker_above ? "speaker above" : "subwoofer above");
        // Declared before the view, which holds a pointer to it and so has to go first. New
        // settings in each round keep one view's state from reaching the next.
        Memory_settings settings;
        SceneEditor editor (&handler, &settings);
        editor.setAllowSourceEditing (true);
        editor.setSize (600, 600);
        click (editor, "SPEAKERS");
        click (editor, "SUBWOOFERS");
        editor.set_speaker_setup (make_setup ({make_speaker ("S", 0.3, speaker_above ? 1.0 : 0.0, 0.3)},
                                              {make_speaker ("W", 0.3, speaker_above ? 0.0 : 1.0, 0.3)}),
                                  {});
        tick (editor);
        // The markers stand one unit apart in height at the same x and z. The point halfway
        // between them projects to where both dots overlap.
        const auto at = room_pixel (editor, {0.3, 0.5, 0.3});
        const auto centre = painted (editor).getPixelAt (at.x, at.y);
        // Over a background of 0x25, white drawn last gives a red of about 208 and the subwoofer's
        // 0x4e drawn last about 109. The limits of 192 and 128 lie between the two.
        if (speaker_above)
            EXPECT_GT (centre.getRed(), 0xc0) << hex (centre);
        else
            EXPECT_LT (centre.getRed(), 0x80) << hex (centre);
    }
}

TEST_F (Scene_markers, sources_show_hover_and_drag_and_keep_a_dot_whatever_their_gain_or_channel)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last source combines a NaN gain with 300 as its second argument, so one dot covers both
    // odd values.
    handler.sources = {make_source ("plain", 0, -0.5, 0.5, 0.0),
                       make_source ("hovered", 1, 0.0, 0.5, 0.0),
                       make_source ("negative gain", 2, 0.5, 0.5, 0.0),
                       make_source ("nan gain", 300, 0.5, 0.5, 0.5)};
    handler.sources[2].__set_gain (-3.0);
    handler.sources[3].__set_gain (nan);
    Memory_settings settings;
    SceneEditor editor (&handler, &settings);
    editor.setAllowSourceEditing (true);
    editor.setSize (600, 600);
    tick (editor);
    handler.on_hover_begin (handler.sources[1], 0);
    handler.on_drag_begin (handler.sources[1], 0);

    const auto image = painted (editor);
    auto pixel_of_source = [&] (const Source& source) {
        return room_pixel (editor, {source.position.x, source.position.y, source.position.z});
    };

    const auto plain = pixel_of_source (handler.sources[0]);
    // Equal red and blue with little green is the magenta of a source at rest.
    EXPECT_EQ (image.getPixelAt (plain.x, plain.y).getRed(), image.getPixelAt (plain.x, plain.y).getBlue());
    EXPECT_GT (image.getPixelAt (plain.x, plain.y).getRed(), 0xc0);
    EXPECT_LT (image.getPixelAt (plain.x, plain.y).getGreen(), 0x30);

    // Hovered: opaque and brighter, so green rises from 0 to 255 - 255 / 1.4.
    const auto hovered = pixel_of_source (handler.sources[1]);
    // 255 / 1.4 is 182.14, which leaves 72.86; cut to a whole number that is 72, or 0x48.
    EXPECT_TRUE (samePixel (image, hovered.x, hovered.y, 0xffff48ff));

    for (const auto& source : {handler.sources[2], handler.sources[3]})
    {
        const auto at = pixel_of_source (source);
        // The limit is loose on purpose, as the point is that a dot is there at all and not how
        // strong it is.
        EXPECT_GT (image.getPixelAt (at.x, at.y).getRed(), 0x80) << source.name;
    }
    handler.on_drag_end (0);
    handler.on_hover_end (0);
}

TEST_F (Scene_markers, the_label_cache_is_emptied_at_the_lookup_after_1025_labels)
{
    // The names s0 to s1024 all differ, so each source needs a cache entry of its own. The modulo
    // keeps the second argument between 0 and 255.
    for (int k = 0; k < 1025; ++k)
        handler.sources.push_back (make_source (std::string ("s").append (std::to_string (k)), k % 256, 0.0, 0.5, 0.0));
    SceneEditor editor (&handler);
    editor.setSize (300, 300);
    tick (editor);
    painted (editor);
    EXPECT_EQ (editor.cached_labels(), 1025u);
    EXPECT_EQ (editor.label_images(), 1025u);

    handler.sources = {make_source ("new", 0, 0.0, 0.5, 0.0)};
    tick (editor);
    painted (editor);
    // "new" was not cached before. Had the old entries stayed, the count would be 1026, so 1 shows
    // that the cache was emptied before the new label was stored.
    EXPECT_EQ (editor.cached_labels(), 1u);
    EXPECT_EQ (editor.label_images(), 1u) << "the images go with their labels";
}
} // namespace
