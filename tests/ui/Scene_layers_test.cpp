/*
 * Paints a scene view with its paint caches on and off and compares the two results pixel by
 * pixel, so a stale or wrongly composited cached image shows up as a colour difference. Build
 * counts of the hull images are checked as well, since needless rebuilding would not show in the
 * picture. The fixture fills the view with speakers, subwoofers and sources; the tests then change
 * the scene, let the view settle and paint.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Scene_view_fixture.h"
#include "Ui_fixture.h"
#include "geometry/Standard_layouts.h"

namespace
{
using namespace scene_test;
namespace model = zk::orvane::model;

// The largest difference of any channel of any pixel.
int largest_difference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    // The extent of a alone is scanned, so both images have to be of one size. An image without
    // pixels gives 0, which counts as equal.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // The 8-bit channels are promoted to int before the subtraction, so a negative
            // difference survives until std::abs.
            largest = std::max ({largest,
                                 std::abs (p.getRed() - q.getRed()),
                                 std::abs (p.getGreen() - q.getGreen()),
                                 std::abs (p.getBlue() - q.getBlue()),
                                 std::abs (p.getAlpha() - q.getAlpha())});
        }
    return largest;
}

// Group 0 takes the speakers, group 1 the subwoofers, and the third group stays empty. The first
// subwoofer stands at x = -1 and any later one at x = 1, so more than two would share a place.
// Passing 1 gives a setup that differs from the default by one subwoofer.
model::Speaker_setup dome (int subwoofers = 2)
{
    model::Speaker_setup setup;
    setup.groups.resize (3);
    setup.groups[0].speakers = standard_layouts::dome_64();
    for (int k = 0; k < subwoofers; ++k)
        setup.groups[1].speakers.push_back (
            standard_layouts::speaker_at ("SUB " + std::to_string (k + 1), k == 0 ? -1.0 : 1.0, -1.0, -1.0, 64 + k));
    return setup;
}

// Rounding of the blends apart, an image composited over the view is what drawing
// straight onto it gives.
constexpr int tolerance = 4;

class Scene_layers : public Themed_test
{
protected:
    void SetUp() override
    {
        // The sources stand 15 degrees apart on a circle of radius 0.7 at height 0.4; k = 6, for
        // example, lands at x = 0, z = 0.7. Their names all differ, so each one needs a label of
        // its own.
        for (int k = 0; k < 24; ++k)
        {
            const double angle = k * 2.0 * M_PI / 24.0;
            handler.sources.push_back (
                make_source ("OSC " + std::to_string (k + 1), k, 0.7 * std::cos (angle), 0.4, 0.7 * std::sin (angle)));
        }
        editor.setSize (700, 500);
        editor.set_speaker_setup (dome(), {});
        // Only buttons that are off are switched, so the result does not depend on their defaults.
        // The synchronous notification makes the view react before the tick below.
        for (const char* text : {"i", "SPEAKERS", "SUBWOOFERS", "SPEAKER SAFE ZONE", "SUBWOOFER SAFE ZONE"})
            if (auto& button = find_button (editor, text); !button.getToggleState())
                button.setToggleState (true, juce::sendNotificationSync);
        tick (editor);
    }

    // The cached drawing (twice: as made and as kept) against a fresh one.
    void expect_same_as_fresh (const std::string& state)
    {
        // Nothing may change the scene between these three paints. Switching the caches off also
        // drops the label images, so the first paint after switching them on has to make those
        // anew and the second can reuse them.
        editor.set_paint_caches (false);
        const auto fresh = painted (editor);
        editor.set_paint_caches (true);
        EXPECT_LE (largest_difference (painted (editor), fresh), tolerance) << state << ", as made";
        EXPECT_LE (largest_difference (painted (editor), fresh), tolerance) << state << ", as kept";
    }

    // The editor keeps a pointer to the handler, so the handler is declared first and destroyed
    // last.
    Recording_handler handler;
    SceneEditor editor{&handler};
};

TEST_F (Scene_layers, the_cached_drawing_matches_a_fresh_one_in_every_view)
{
    expect_same_as_fresh ("3D");
    click (editor, "TOP");
    settle (editor);
    expect_same_as_fresh ("3D from the top");
    click (editor, "3D");
    settle (editor);
    expect_same_as_fresh ("2D from the top");
    handler.on_hover_begin (handler.sources[3], 0);
    tick (editor);
    expect_same_as_fresh ("a source hovered");
    handler.on_hover_end (0);
}

// Each change of what the hull images show makes them once, and the next paint keeps
// them; drawing from stale images would differ from a fresh drawing.
TEST_F (Scene_layers, the_hull_images_are_made_again_only_when_what_they_show_changes)
{
    struct Change
    {
        const char* name;
        std::function<void()> apply;
        // Builds expected over two paints together: 1 means the first paint made the images and
        // the second reused them.
        int builds;
    };
    // The changes add up, each applied to the scene the previous one left, so their order matters.
    // The clicks on toggles hide something because SetUp switched those buttons on.
    const Change changes[] = {
        {"nothing", [] {}, 0},
        {"sources moved", [this] { handler.sources[0].position.__set_x (-0.3); }, 0},
        {"camera to the right", [this] { click (editor, "RIGHT"); }, 1},
        {"size", [this] { editor.setSize (640, 480); }, 1},
        {"setup", [this] { editor.set_speaker_setup (dome (1), {}); }, 1},
        {"subwoofers hidden", [this] { click (editor, "SUBWOOFERS"); }, 1},
        {"speaker safe zone hidden", [this] { click (editor, "SPEAKER SAFE ZONE"); }, 1},
        {"source transform",
         [this] {
             // A shift of all sources by 0.25 along x costs a build, whereas moving a single
             // source above costs none.
             handler.transform = zk::math::make_scale_translation ({1.0f, 1.0f, 1.0f}, {0.25f, 0.0f, 0.0f});
         },
         1},
    };
    // Builds the images once up front, so that the "nothing" case can expect 0.
    painted (editor);
    for (const auto& change : changes)
    {
        change.apply();
        settle (editor);
        // Read after settling, so only the two paints below count. The comparison at the end of
        // each round may build as well, but it leaves the images filled for the next round.
        const int before = editor.hull_layer_builds();
        painted (editor);
        painted (editor);
        EXPECT_EQ (editor.hull_layer_builds() - before, change.builds) << change.name;
        expect_same_as_fresh (change.name);
    }
}

TEST_F (Scene_layers, views_without_hulls_size_or_details_hold_no_hull_images)
{
    painted (editor);
    EXPECT_TRUE (editor.holds_hull_layers());

    click (editor, "i");
    painted (editor);
    EXPECT_FALSE (editor.holds_hull_layers()) << "details hidden";
    click (editor, "i");

    editor.setSize (0, 0);
    // Compared again at the last line: neither the paint without a size nor anything done to the
    // second view may raise this view's count.
    const int builds = editor.hull_layer_builds();
    painted (editor);
    EXPECT_FALSE (editor.holds_hull_layers()) << "no size";

    // The sources-only view of a remote: no setup, so nothing to cache but labels, and those
    // only once it paints, one image per label shown, all gone with the caches.
    SceneEditor sources_only (&handler);
    sources_only.setSize (700, 500);
    click (sources_only, "i");
    tick (sources_only);
    EXPECT_EQ (sources_only.label_images(), 0u) << "never painted";
    // Taken before the first paint and compared at the end, so painting and switching the caches
    // off are both covered. A paint that asked for another would keep the view repainting without
    // end.
    const int repaints = sources_only.repaints_requested();
    const auto cached = painted (sources_only);
    EXPECT_EQ (sources_only.label_images(), handler.sources.size());
    sources_only.set_paint_caches (false);
    EXPECT_EQ (sources_only.label_images(), 0u) << "caches off";
    EXPECT_LE (largest_difference (cached, painted (sources_only)), tolerance) << "drawn as without images";
    EXPECT_EQ (sources_only.label_images(), 0u) << "painted with the caches off";
    EXPECT_FALSE (sources_only.holds_hull_layers());
    EXPECT_EQ (sources_only.hull_layer_builds(), 0);
    EXPECT_EQ (sources_only.repaints_requested(), repaints) << "paint asks for no repaint";
    EXPECT_EQ (editor.hull_layer_builds(), builds);
}
} // namespace
