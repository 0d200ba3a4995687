/*
 * Drives the scene view with pointer, touch, wheel and mouse events and checks the calls that
 * reach its handler, in order, along with the camera and the source positions that result. A test
 * opens a view, finds the pixel of a source by projecting its position, sends events there and
 * takes the log of calls. The handler moves its sources when dragged, as a live system would, so
 * later projections follow the drag. Camera settings have to be written before the view is opened,
 * because it reads them then.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Scene_view_fixture.h"
#include "orvn_scene_view/Scene_projection.h"
#include "zk_utils/Settings_keys.h"

namespace scene_pointer_test
{
using namespace scene_test;
using zk::math::Vec3d;
namespace keys = zk::settings_keys;
using Pointer = SceneEditor::Pointer;

// The recording handler, writing each call it gets as a line.
class Call_log_handler : public Recording_handler
{
public:
    // Like most overrides here, this logs first and then passes the call on, so the base class
    // still tracks who hovers, focuses and drags what.
    void on_hover_begin (const Source& source, int id) override
    {
        calls.push_back ("hover_begin " + source.name + " " + std::to_string (id));
        Recording_handler::on_hover_begin (source, id);
    }
    void on_hover_end (int id) override
    {
        calls.push_back ("hover_end " + std::to_string (id));
        Recording_handler::on_hover_end (id);
    }
    void on_focus (const Source& source, int id) override
    {
        calls.push_back ("focus " + source.name + " " + std::to_string (id));
        Recording_handler::on_focus (source, id);
    }
    void on_blur (int id) override
    {
        calls.push_back ("blur " + std::to_string (id));
        Recording_handler::on_blur (id);
    }
    void on_drag_begin (const Source& source, int id) override
    {
        calls.push_back ("drag_begin " + source.name + " " + std::to_string (id));
        Recording_handler::on_drag_begin (source, id);
    }
    // The base class is not called here; the position is recorded and the source is moved
    // directly. The match is by address, so source has to refer to an element of sources itself,
    // and a copy would move nothing.
    void on_drag (const Source& source, const Position& position, int id) override
    {
        calls.push_back ("drag " + source.name + " " + std::to_string (id));
        positions.push_back (Vec3d (position.x, position.y, position.z));
        // As the processor does: the source moves.
        for (auto& live : sources)
            if (&live == &source)
                live.position = position;
    }
    void on_drag_end (int id) override
    {
        calls.push_back ("drag_end " + std::to_string (id));
        Recording_handler::on_drag_end (id);
    }

    // Returns the log and leaves it empty, so each expectation covers just the calls since the
    // previous take.
    std::vector<std::string> take() { return std::exchange (calls, {}); }

    std::vector<std::string> calls;
    // Not emptied by take(), so it gathers the positions sent over the whole test.
    std::vector<Vec3d> positions;
};

using Calls = std::vector<std::string>;

class Scene_pointer : public ::testing::Test
{
protected:
    Scene_pointer()
    {
        // Room for later additions: the handler's hovered, focused and dragged sources are
        // compared by address, and a reallocation would move the elements under those pointers.
        handler.sources.reserve (16);
        handler.sources.push_back (make_source ("A", 0, 0.5, 0.2, 0.0));
        handler.sources.push_back (make_source ("B", 1, -0.5, 0.5, -0.5));
        // Straight down in 2D, zoomed so the box fills the view.
        settings.numbers[keys::scene_editor_zoom] = 1.0;
    }

    // The view in editing mode, its camera from the settings, with the drag plane chosen.
    SceneEditor& open (bool editing = true)
    {
        // The new view is built before the assignment destroys the old one. A test that opens a
        // second view therefore resets the first beforehand, or the old one would write its camera
        // after the new one had read the settings.
        view = std::make_unique<SceneEditor> (&handler, &settings);
        view->setSize (600, 600);
        view->setAllowSourceEditing (editing);
        settle (*view);
        refresh();
        return *view;
    }

    void refresh()
    {
        tick (*view);
        painted (*view);
    }

    // Applies the handler's source transform first and the view's matrix after it, so p is given
    // in source space. The fraction of the pixel is kept, and tests that need whole pixels round
    // the result themselves.
    juce::Point<float> pixel_of (const Vec3d& p) const
    {
        const Vec3d ndc = zk::math::transform_point_abs_w (view->get_mvp() * zk::math::widen (handler.transform), p);
        const auto at = zk::scene_view::ndc_to_pixel (ndc.x, ndc.y, view->getWidth(), view->getHeight());
        return at.toFloat();
    }

    // Reads the live position, so after a drag this gives the new place of the source.
    juce::Point<float> pixel_of (int source) const
    {
        const auto& p = handler.sources[static_cast<std::size_t> (source)].position;
        return pixel_of (Vec3d (p.x, p.y, p.z));
    }

    const Source* source (int index) const { return &handler.sources[static_cast<std::size_t> (index)]; }

    // The view is declared last and so destroyed first: it points to the handler and writes its
    // camera to the settings when it goes.
    Call_log_handler handler;
    Memory_settings settings;
    std::unique_ptr<SceneEditor> view;
};

TEST_F (Scene_pointer, a_press_and_drag_on_a_hovered_source_focuses_drags_and_keeps_focus_and_hover_after_release)
{
    auto& v = open();
    const auto at = pixel_of (0);
    v.pointer_moved ({0, at});
    EXPECT_EQ (handler.take(), (Calls{"hover_begin A 0"}));
    v.pointer_pressed ({0, at});
    EXPECT_EQ (handler.take(), (Calls{"focus A 0"}));
    // The press alone only focuses. The first movement begins the drag and sends a position at
    // once, and the second sends just a position.
    v.pointer_dragged ({0, at + juce::Point<float> (5.0f, 0.0f)});
    v.pointer_dragged ({0, at + juce::Point<float> (10.0f, 0.0f)});
    EXPECT_EQ (handler.take(), (Calls{"drag_begin A 0", "drag A 0", "drag A 0"}));
    // Without the touch flag this is a mouse release, which ends the drag and nothing else. A
    // touch release would also drop focus and hover.
    v.pointer_released ({0, at});
    EXPECT_EQ (handler.take(), (Calls{"drag_end 0"}));
    EXPECT_EQ (handler.focused_source (0), source (0));
    EXPECT_EQ (handler.hovered_source (0), source (0));
    EXPECT_EQ (handler.dragged_source (0), nullptr);
    EXPECT_EQ (v.touch_count(), 0u);

    // A move that misses ends the hover; the focus stays until a press elsewhere.
    v.pointer_moved ({0, {5.0f, 5.0f}});
    EXPECT_EQ (handler.take(), (Calls{"hover_end 0"}));
    v.pointer_pressed ({0, {5.0f, 5.0f}});
    EXPECT_EQ (handler.take(), (Calls{"blur 0"}));
}

TEST_F (Scene_pointer, of_two_overlapping_sources_the_focused_one_takes_the_hover)
{
    // With both sources on one spot distance cannot decide between them, which leaves the focus to
    // settle it.
    handler.sources[1].position = handler.sources[0].position;
    auto& v = open();
    // Another finger holds the focus of A, the first source in the list.
    handler.on_focus (*source (0), 5);
    // Drops the focus call made just above from the log.
    handler.take();
    v.pointer_moved ({0, pixel_of (0)});
    // One move reports B first and then switches to the focused A, ending the first hover before
    // the second begins.
    EXPECT_EQ (handler.take(), (Calls{"hover_begin B 0", "hover_end 0", "hover_begin A 0"}));
    EXPECT_EQ (handler.hovered_source (0), source (0));

    // A source another pointer hovers is never taken over.
    v.pointer_moved ({1, pixel_of (0)});
    EXPECT_EQ (handler.take(), (Calls{"hover_begin B 1"}));
}

TEST_F (Scene_pointer, a_touch_release_drops_focus_and_hover_of_every_touch_not_dragging)
{
    handler.sources.push_back (make_source ("C", 2, 0.0, 0.5, 0.5));
    auto& v = open();
    for (int id = 1; id <= 3; ++id)
    {
        // Finger 1 takes A, finger 2 takes B and finger 3 takes C, each by a hover and a press.
        v.pointer_moved ({id, pixel_of (id - 1), true});
        v.pointer_pressed ({id, pixel_of (id - 1), true});
    }
    // A drag event counts even where the finger has not moved, so finger 2 now holds a drag and
    // the other two only focus and hover.
    v.pointer_dragged ({2, pixel_of (1), true});
    handler.take();

    v.pointer_released ({1, pixel_of (0), true});
    // Lifting finger 1 also clears finger 3, which is still down; finger 2 is spared because it
    // drags.
    EXPECT_EQ (handler.take(), (Calls{"blur 1", "hover_end 1", "blur 3", "hover_end 3"}));
    EXPECT_EQ (handler.dragged_source (2), source (1));
    EXPECT_EQ (handler.focused_source (2), source (1));

    v.pointer_released ({2, pixel_of (1), true});
    // The drag ends before focus and hover do. Fingers 1 and 3 hold nothing any more, so no calls
    // come for them.
    EXPECT_EQ (handler.take(), (Calls{"drag_end 2", "blur 2", "hover_end 2"}));
}

TEST_F (Scene_pointer, a_preview_sends_nothing_and_a_drag_over_a_source_orbits)
{
    auto& v = open (false);
    const double rx = v.get_rx().value;
    // Whole pixels keep the float sum below exact, which the tolerance of 1e-9 needs.
    const auto at = pixel_of (0).roundToInt().toFloat();
    v.pointer_moved ({0, at});
    v.pointer_pressed ({0, at});
    v.pointer_dragged ({0, at + juce::Point<float> (60.0f, 0.0f)});
    v.pointer_released ({0, at});
    EXPECT_TRUE (handler.take().empty());
    // 60 of 600 pixels at 180 degrees for the full width make 18 degrees.
    EXPECT_NEAR (v.get_rx().value, rx + 18.0, 1e-9);
}

TEST_F (Scene_pointer, pointers_from_the_osc_slots_up_only_move_the_camera)
{
    auto& v = open();
    for (const int id : {64, 319, 320, 400})
    {
        // Read again for each pointer, because the turns of the earlier ones add up.
        const double rx = v.get_rx().value;
        const auto at = pixel_of (0).roundToInt().toFloat();
        v.pointer_moved ({id, at});
        v.pointer_pressed ({id, at});
        v.pointer_dragged ({id, at + juce::Point<float> (60.0f, 0.0f)});
        v.pointer_released ({id, at, true});
        EXPECT_TRUE (handler.take().empty()) << id;
        EXPECT_NEAR (v.get_rx().value, rx + 18.0, 1e-9) << id;
    }
}

// Start angles in degrees, the drag across the 600 by 600 view, and the angles expected after it.
struct Orbit_case
{
    double rx, ry;
    juce::Point<float> from, to;
    double expected_rx, expected_ry;
};

TEST_F (Scene_pointer, dragging_the_background_orbits_the_camera)
{
    const Orbit_case cases[] = {
        // The full width turns by 180 degrees.
        {0.0, 0.0, {10.0f, 300.0f}, {610.0f, 300.0f}, 180.0, 0.0},
        // 300 + 100 wraps to 40; below -360 the remainder stays negative.
        {300.0, 0.0, {0.0f, 300.0f}, {1000.0f / 3.0f, 300.0f}, 40.0, 0.0},
        {-300.0, 0.0, {400.0f, 300.0f}, {0.0f, 300.0f}, -60.0, 0.0},
        // The full height down stops at -90; up stops at 0.
        {0.0, 0.0, {300.0f, 0.0f}, {300.0f, 600.0f}, 0.0, -90.0},
        {0.0, -60.0, {300.0f, 600.0f}, {300.0f, 300.0f}, 0.0, 0.0},
    };
    for (const auto& c : cases)
    {
        // The view going writes its camera.
        view.reset();
        // Written only after the old view has gone, which would otherwise overwrite them with its
        // own camera.
        settings.numbers[keys::scene_editor_rx] = c.rx;
        settings.numbers[keys::scene_editor_ry] = c.ry;
        auto& v = open();
        v.pointer_pressed ({0, c.from});
        v.pointer_dragged ({0, c.to});
        v.pointer_released ({0, c.to});
        // In the second case 333.33 pixels make 100 degrees. Cut to 333 pixels they would make
        // 99.9 and miss the tolerance, so the fraction of the pointer position has to count.
        EXPECT_NEAR (v.get_rx().value, c.expected_rx, 1e-3) << c.rx << " " << c.ry;
        EXPECT_NEAR (v.get_ry().value, c.expected_ry, 1e-3) << c.rx << " " << c.ry;
        EXPECT_EQ (v.touch_count(), 0u);
    }
}

// Both components are the view, so the position is relative to it. No modifiers are set, which
// means no button is marked as down, and the event says it was not dragged even when a test passes
// it to mouseDrag.
juce::MouseEvent mouse_event (SceneEditor& view, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             at,
                             {},
                             juce::MouseInputSource::defaultPressure,
                             0.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             &view,
                             &view,
                             now,
                             at,
                             now,
                             1,
                             false);
}

TEST_F (Scene_pointer, wheel_and_magnify_zoom_within_a_quarter_and_one_and_a_half)
{
    auto& v = open();
    const auto event = mouse_event (v, {300.0f, 300.0f});
    juce::MouseWheelDetails wheel{};
    // The wheel adds its delta: 1.0 + 1.0 is held at 1.5, and 1.5 - 0.5 then gives 1.0.
    wheel.deltaY = 1.0f;
    v.mouseWheelMove (event, wheel);
    EXPECT_EQ (v.get_zoom(), 1.5);
    wheel.deltaY = -0.5f;
    v.mouseWheelMove (event, wheel);
    EXPECT_EQ (v.get_zoom(), 1.0);
    // Magnifying multiplies: 1.0 * 0.1 is held at 0.25, and 0.25 * 2 then gives 0.5.
    v.mouseMagnify (event, 0.1f);
    EXPECT_EQ (v.get_zoom(), 0.25);
    v.mouseMagnify (event, 2.0f);
    EXPECT_EQ (v.get_zoom(), 0.5);
    // Values that are not finite are ignored, not clamped. An infinite factor taken at face value
    // would end at 1.5, and a NaN would spoil the zoom for good.
    v.mouseMagnify (event, std::numeric_limits<float>::infinity());
    wheel.deltaY = std::numeric_limits<float>::quiet_NaN();
    v.mouseWheelMove (event, wheel);
    EXPECT_EQ (v.get_zoom(), 0.5);
}

TEST_F (Scene_pointer, the_mouse_callbacks_drive_pointer_zero)
{
    auto& v = open();
    const auto at = pixel_of (0);
    v.mouseMove (mouse_event (v, at));
    v.mouseDown (mouse_event (v, at));
    v.mouseDrag (mouse_event (v, at + juce::Point<float> (4.0f, 0.0f)));
    v.mouseUp (mouse_event (v, at + juce::Point<float> (4.0f, 0.0f)));
    // No blur or hover_end at the end, as the mouse stays over the source after its release.
    EXPECT_EQ (handler.take(), (Calls{"hover_begin A 0", "focus A 0", "drag_begin A 0", "drag A 0", "drag_end 0"}));
}

TEST_F (Scene_pointer, two_background_touches_pinch_the_zoom_and_a_zero_start_distance_starts_again)
{
    settings.numbers[keys::scene_editor_zoom] = 0.5;
    auto& v = open();
    v.pointer_pressed ({1, {100.0f, 300.0f}, true});
    v.pointer_dragged ({1, {100.0f, 300.0f}, true});
    v.pointer_pressed ({2, {200.0f, 300.0f}, true});
    v.pointer_dragged ({2, {200.0f, 300.0f}, true});
    // The centre of the fingers is x = 150, and each is 50 away from it.
    EXPECT_EQ (v.getTouchDistance(), 50.0);
    v.pointer_dragged ({2, {300.0f, 300.0f}, true});
    // The centre moves to 200 and the distance to 100, twice the 50 at the start, so the zoom
    // doubles from 0.5 to 1.0.
    EXPECT_EQ (v.get_zoom(), 1.0);
    v.pointer_dragged ({2, {500.0f, 300.0f}, true});
    // A distance of 200 would ask for a zoom of 2.0, which is held at 1.5.
    EXPECT_EQ (v.get_zoom(), 1.5);
    v.pointer_dragged ({2, {101.0f, 300.0f}, true});
    // With the fingers one pixel apart the zoom falls far below its range and is held at 0.25.
    EXPECT_EQ (v.get_zoom(), 0.25);
    v.pointer_released ({1, {100.0f, 300.0f}, true});
    v.pointer_released ({2, {101.0f, 300.0f}, true});
    EXPECT_EQ (v.touch_count(), 0u);

    // Both fingers down on one pixel: no scale to compare with until they part.
    v.pointer_dragged ({1, {100.0f, 300.0f}, true});
    // The drags alone register both fingers again after their release. Their distance is 0, which
    // cannot serve as a divisor.
    v.pointer_dragged ({2, {100.0f, 300.0f}, true});
    EXPECT_EQ (v.get_zoom(), 0.25);
    v.pointer_dragged ({2, {200.0f, 300.0f}, true});
    // This distance of 50 becomes the new base, so the zoom stays put for now.
    EXPECT_EQ (v.get_zoom(), 0.25);
    v.pointer_dragged ({2, {300.0f, 300.0f}, true});
    // A distance of 100 against that base of 50 doubles 0.25.
    EXPECT_EQ (v.get_zoom(), 0.5);
}

TEST_F (Scene_pointer, the_touch_distance_is_the_mean_distance_from_the_whole_pixel_centre)
{
    auto& v = open();
    EXPECT_EQ (v.getTouchDistance(), 0.0);
    v.pointer_dragged ({1, {0.0f, 0.0f}, true});
    // A single finger is its own centre, so its distance is 0.
    EXPECT_EQ (v.getTouchDistance(), 0.0);
    v.pointer_dragged ({2, {10.0f, 0.0f}, true});
    // The centre of x = 0 and x = 10 is 5, and both fingers are 5 away from it.
    EXPECT_EQ (v.getTouchDistance(), 5.0);
}

class Scene_drag : public Scene_pointer
{
protected:
    // Presses on source `index` and drags it so that its dot would sit on `target`.
    void drag (int index, juce::Point<float> target)
    {
        const auto at = pixel_of (index).roundToInt().toFloat();
        view->pointer_moved ({0, at});
        view->pointer_pressed ({0, at});
        // The press was rounded to a whole pixel and so may miss the dot's centre slightly. Adding
        // the same offset to the target puts the dot on it and not the pointer. The source has not
        // moved yet, so pixel_of still gives its starting place, and the pointer is left down for
        // the test to go on with.
        view->pointer_dragged ({0, target + (at - pixel_of (index))});
    }

    Vec3d position (int index) const
    {
        const auto& p = handler.sources[static_cast<std::size_t> (index)].position;
        return {p.x, p.y, p.z};
    }
};

TEST_F (Scene_drag, auto_z_in_the_top_view_puts_a_source_inside_the_circle_on_the_cone)
{
    auto& v = open();
    // The rest of the test assumes a view straight down, so there is no point in going on if this
    // fails.
    ASSERT_NEAR (v.get_drag_plane_normal().y, -1.0, 1e-9);
    drag (0, pixel_of (Vec3d (0.5, 0.2, 0.0)));
    // The source is dragged to where it already appears, yet it rises from 0.2 to 0.5: at a
    // distance of 0.5 from the middle the cone is 1 - 0.5 high.
    EXPECT_NEAR (position (0).y, 0.5, 0.01);
    EXPECT_NEAR (position (0).x, 0.5, 0.01);
    EXPECT_NEAR (position (0).z, 0.0, 0.01);
    v.pointer_dragged ({0, {300.0f, 300.0f}});
    // The middle of the view is the tip of the cone, where the height comes close to 1.
    EXPECT_GT (position (0).y, 0.95);
}

TEST_F (Scene_drag, a_source_outside_the_circle_or_without_auto_z_keeps_its_height)
{
    handler.sources[0].position.x = 1.0;
    handler.sources[0].position.y = 0.3;
    auto& v = open();
    // The target is only about 0.45 from the middle and so inside the circle. The height still
    // stays at 0.3, so it is the place where the drag starts that decides.
    drag (0, pixel_of (Vec3d (0.2, 0.3, 0.4)));
    EXPECT_NEAR (position (0).y, 0.3, 1e-9);
    EXPECT_NEAR (position (0).x, 0.2, 0.01);
    EXPECT_NEAR (position (0).z, 0.4, 0.01);
    // Ends the first drag, which drag() leaves open, before pointer 0 takes hold of another
    // source.
    v.pointer_released ({0, {}});

    click (v, "AUTO Z");
    refresh();
    // B starts inside the circle and goes to the middle, where AUTO Z would lift it close to 1, so
    // an unchanged 0.5 shows that the button took effect.
    drag (1, pixel_of (Vec3d (0.0, 0.5, 0.0)));
    EXPECT_NEAR (position (1).y, 0.5, 1e-9);
}

TEST_F (Scene_drag, in_a_side_view_the_source_moves_in_the_wall_plane_and_stays_inside_the_box)
{
    // A level camera looks at the scene from the side, so a drag changes x and y and leaves z as
    // it was.
    settings.numbers[keys::scene_editor_ry] = 0.0;
    settings.flags[keys::scene_editor_three_dee] = true;
    auto& v = open();
    ASSERT_NEAR (std::abs (v.get_drag_plane_normal().z), 1.0, 1e-9);
    drag (0, pixel_of (Vec3d (0.1, 0.7, 0.0)));
    EXPECT_NEAR (position (0).y, 0.7, 0.01);
    EXPECT_NEAR (position (0).x, 0.1, 0.01);
    EXPECT_NEAR (position (0).z, 0.0, 1e-9);
    // Far off the box in every direction.
    for (const auto far : {juce::Point<float> (-5000.0f, -5000.0f), juce::Point<float> (5000.0f, 5000.0f)})
    {
        v.pointer_dragged ({0, far});
        const auto p = position (0);
        // The height runs from 0 to 1, whereas x and z run from -1 to 1.
        EXPECT_TRUE (p.x >= -1.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0 && p.z >= -1.0 && p.z <= 1.0);
    }
    // The last pointer position was far below the view, so the source rests on the lower limit
    // exactly.
    EXPECT_EQ (position (0).y, 0.0);
}

TEST_F (Scene_drag, a_view_that_cannot_map_the_pointer_sends_no_position)
{
    auto& v = open();
    drag (0, pixel_of (0));
    ASSERT_EQ (handler.take(), (Calls{"hover_begin A 0", "focus A 0", "drag_begin A 0", "drag A 0"}));

    // A singular source transform: the pointer's ray cannot be taken into source space.
    handler.transform.columns = glm::mat4 (0.0f);
    tick (v);
    v.pointer_dragged ({0, {100.0f, 100.0f}});
    EXPECT_TRUE (handler.take().empty());
    // Covers the positions sent earlier in the test as well, since this list is not emptied.
    for (const auto& p : handler.positions)
        EXPECT_TRUE (zk::math::all_finite (p));

    // A view without size takes no input but still ends what a pointer holds.
    v.setSize (0, 0);
    v.pointer_moved ({0, {1.0f, 1.0f}});
    v.pointer_pressed ({0, {1.0f, 1.0f}});
    v.pointer_dragged ({0, {2.0f, 2.0f}});
    EXPECT_TRUE (handler.take().empty());
    v.pointer_released ({0, {2.0f, 2.0f}});
    // Only the drag ends, as for any mouse release; the release must get through even without a
    // size, or the source would stay held.
    EXPECT_EQ (handler.take(), (Calls{"drag_end 0"}));
}

TEST_F (Scene_pointer, an_osc_move_holding_the_focused_source_keeps_it)
{
    auto& v = open();
    const auto at = pixel_of (0);
    v.pointer_moved ({0, at});
    v.pointer_pressed ({0, at});
    // A second holder begins to drag the source that pointer 0 has focused but not yet dragged.
    handler.on_drag_begin (*source (0), Scene_editor_handler::first_osc_id);
    handler.take();
    v.pointer_dragged ({0, at + juce::Point<float> (5.0f, 0.0f)});
    // Not even a drag_begin comes, so the source keeps the holder it has.
    EXPECT_TRUE (handler.take().empty());
}

TEST_F (Scene_pointer, the_picking_radius_is_ten_points_of_the_display)
{
    auto& v = open();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (v.getScreenBounds());
    const double dpi = display != nullptr && display->dpi > 0.0 ? display->dpi : 96.0;
    // A point is 1/72 of an inch, so the 96 dpi assumed when no display is known give 13.3 pixels.
    EXPECT_DOUBLE_EQ (v.picking_radius(), dpi * 10.0 / 72.0);

    const auto at = pixel_of (0);
    const auto radius = static_cast<float> (v.picking_radius());
    // At that radius the two moves are 15 and 11 pixels away. The two pixels either side of the
    // limit leave room for rounding of the positions.
    v.pointer_moved ({0, at + juce::Point<float> (std::floor (radius) + 2.0f, 0.0f)});
    EXPECT_TRUE (handler.take().empty());
    v.pointer_moved ({0, at + juce::Point<float> (std::floor (radius) - 2.0f, 0.0f)});
    EXPECT_EQ (handler.take(), (Calls{"hover_begin A 0"}));
}
} // namespace scene_pointer_test
