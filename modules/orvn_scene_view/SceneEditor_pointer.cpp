/*
 * Turns mouse and touch events into hovering, focusing and dragging of sources, or into orbiting
 * and zooming the camera. The mouse callbacks reduce most events to a pointer with an id. A move
 * sets the hovered source, a press focuses it and stores the grip offset, a drag moves it, and a
 * release ends the hold. The handler keeps who holds what, and its changes are made inside its
 * write lock. Pointers that hold no source are gathered as touches: two or more pinch, a single
 * one orbits.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "SceneEditor.h"
#include "Scene_projection.h"

namespace model = zk::orvane::model;
using zk::math::Matrix44d;
using zk::math::Vec3d;

namespace
{
constexpr int touch_release_ids = 10;

// Cuts towards zero: 12.9 becomes 12. Picking and dragging round instead, so the two kinds of
// pixel should not be mixed.
juce::Point<int> truncated (juce::Point<float> p)
{
    return {static_cast<int> (p.x), static_cast<int> (p.y)};
}

Vec3d to_vec3d (const model::Position& p)
{
    return {p.x, p.y, p.z};
}

// Where the ray p0 + t d meets the plane through r with normal n; r itself when the ray runs
// alongside the plane off it or meets it behind its start.
Vec3d plane_hit (const Vec3d& n, const Vec3d& r, const Vec3d& p0, const Vec3d& d)
{
    const double offset = glm::dot (n, r);
    const double along = glm::dot (n, d);
    if (std::abs (along) < 0.00001)
        return glm::dot (n, p0) - offset < 0.00001 ? p0 : r;
    // Needs n of unit length, since offset * n is taken as a point of the plane. With n = (0,1,0),
    // r at height 0.5, p0 at height 2 and d = (0,-1,0), offset is 0.5 and along is -1, so t = 1.5
    // and the hit lies at height 0.5.
    const double t = glm::dot (n, offset * n - p0) / along;
    return t >= 0.0 ? p0 + t * d : r;
}

// The point of the cone (1 - y)^2 = x^2 + z^2 on the ray p0 + t d nearest to s; s when the
// ray misses the cone.
Vec3d cone_hit (const Vec3d& s, const Vec3d& p0, const Vec3d& d)
{
    // Inserting the ray into the cone's equation gives k2 t^2 + k1 t + k0 = 0. For p0 = (0.5,2,0)
    // and d = (0,-1,0) these are 1, -2 and 0.75, so t is 0.5 or 1.5 and the hits lie at heights
    // 1.5 and 0.5.
    const double k2 = d.y * d.y - d.x * d.x - d.z * d.z;
    const double k1 = 2.0 * (p0.y - 1.0) * d.y - 2.0 * p0.x * d.x - 2.0 * p0.z * d.z;
    const double k0 = (1.0 - p0.y) * (1.0 - p0.y) - p0.x * p0.x - p0.z * p0.z;
    // A ray that misses makes this the root of a negative number; the NaN is caught by the finite
    // test below.
    const double root = std::sqrt (k1 * k1 - 4.0 * k2 * k0);
    const double t1 = (-k1 - root) / (2.0 * k2);
    const double t2 = (-k1 + root) / (2.0 * k2);
    // A ray parallel to the cone's side (k2 = 0) has no second root: no usable intersection.
    if (!std::isfinite (t1) || !std::isfinite (t2))
        return s;
    const Vec3d q1 = p0 + t1 * d, q2 = p0 + t2 * d;
    // The equation also describes the mirrored cone above the apex. Taking the hit nearer to the
    // source keeps a drag from leaping to the other side.
    return glm::distance (s, q1) < glm::distance (s, q2) ? q1 : q2;
}
} // namespace

bool SceneEditor::runs_handler_steps (int id) const
{
    // Ids from first_osc_id on are the OSC moves' slots in the handler's tables.
    return handler != nullptr && allow_source_editing && id >= 0 && id < Scene_editor_handler::first_osc_id;
}

double SceneEditor::picking_radius() const
{
    double dpi = 96.0;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        if (std::isfinite (display->dpi) && display->dpi > 0.0)
            dpi = display->dpi;
    // Ten points at 72 to the inch, in pixels: 13.3 at the fallback of 96 dpi, so the reach has a
    // similar physical size on different displays.
    return dpi * 10.0 / 72.0;
}

std::optional<juce::Point<double>> SceneEditor::screen_position (const model::Source& source) const
{
    const Vec3d ndc = zk::math::transform_point_abs_w (get_mvp() * source_transform, to_vec3d (source.position));
    if (!zk::math::all_finite (ndc))
        return std::nullopt;
    return zk::scene_view::ndc_to_pixel (ndc.x, ndc.y, getWidth(), getHeight());
}

bool SceneEditor::takes_pointers() const
{
    // The framework hands mouse events to disabled components too: a disabled view (a remote's
    // page while the renderer is silent) must neither move sources nor the camera.
    return getWidth() > 0 && getHeight() > 0 && isEnabled();
}

// Updates what this pointer hovers. Every visible source within reach is visited in the handler's
// sort order and a later hit replaces an earlier one, so where markers overlap the last in that
// order stays hovered.
void SceneEditor::pointer_moved (const Pointer& pointer)
{
    if (!takes_pointers() || !runs_handler_steps (pointer.id))
        return;
    const auto at = pointer.position.roundToInt().toDouble();
    const double radius = picking_radius();
    const int id = pointer.id;
    handler->write_locked_call (
        [&]
        {
            // The pointers refer to the handler's own records, so they must not be kept beyond
            // this locked call.
            std::vector<const model::Source*> live;
            handler->for_each_source (
                [&live] (const model::Source& source)
                {
                    live.push_back (&source);
                    return true;
                });
            handler->sort (live.begin(), live.end());
            for (const auto* source : live)
            {
                if (!Scene_editor_handler::valid_channel (source->channel) || !source_is_visible (*source))
                    continue;
                const auto screen = screen_position (*source);
                const bool hit = screen && screen->getDistanceFrom (at) < radius;
                // A source hovered by another pointer is left to it, since a channel has room for
                // one id.
                if (hit && !handler->is_hovered (source->channel))
                {
                    // An id can hold one source, and the handler refuses a second. The old hover
                    // must end before the new one begins.
                    if (handler->hovered_source (id) != nullptr)
                    {
                        request_repaint();
                        handler->on_hover_end (id);
                    }
                    handler->on_hover_begin (*source, id);
                    request_repaint();
                    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
                }
                else if (!hit && handler->hovered_source (id) == source)
                {
                    request_repaint();
                    handler->on_hover_end (id);
                    if (getMouseCursor() != juce::MouseCursor::NormalCursor)
                        setMouseCursor (juce::MouseCursor::NormalCursor);
                }
            }
        });
}

void SceneEditor::pointer_pressed (const Pointer& pointer)
{
    if (!takes_pointers())
        return;
    // Stored before the handler is consulted, because orbiting needs a starting point for pointers
    // that cannot hold sources as well.
    last_positions[pointer.id] = truncated (pointer.position);
    if (!runs_handler_steps (pointer.id))
        return;
    const int id = pointer.id;
    const auto at = pointer.position.roundToInt().toDouble();
    handler->write_locked_call (
        [&]
        {
            const auto* source = handler->hovered_source (id);
            // Drops the focus of an earlier press first; otherwise the new one would be refused. A
            // press on empty space ends here with nothing focused.
            if (handler->focused_source (id) != nullptr)
            {
                request_repaint();
                handler->on_blur (id);
            }
            if (source == nullptr)
                return;
            if (!handler->is_focused (source->channel))
                handler->on_focus (*source, id);
            // The focus may belong to another pointer, in which case the grip is left alone.
            if (handler->focused_source (id) == source)
            {
                const auto screen = screen_position (*source);
                // Keeps the source from jumping to the pointer. Pressing at (204,98) on a source
                // shown at (200,100) stores (4,-2); a drag to (254,98) then aims at (250,100).
                drag_offset = screen ? at - *screen : juce::Point<double>();
                request_repaint();
            }
        });
}

void SceneEditor::pointer_dragged (const Pointer& pointer)
{
    if (!takes_pointers())
        return;
    const bool steps = runs_handler_steps (pointer.id);
    const auto pixel = truncated (pointer.position);
    if (!steps || handler->hovered_source (pointer.id) == nullptr)
    {
        // A touch that joins restarts the pinch. It has to be inserted before the distance is
        // measured, or the starting distance would leave it out and the zoom would jump.
        if (touches.find (pointer.id) == touches.end())
        {
            touches[pointer.id] = pixel;
            pinch_start_zoom = zoom;
            pinch_start_distance = getTouchDistance();
        }
        touches[pointer.id] = pixel;
    }

    // Runs before the choice between pinch and orbit, because the first step is what makes a
    // focused source a dragged one.
    if (steps)
        handler->write_locked_call ([&] { drag_step (pointer); });

    // Two free touches pinch even while this pointer drags a source; with fewer, the camera turns
    // unless a source is being dragged.
    if (touches.size() >= 2)
        pinch();
    else if (!(steps && handler->dragged_source (pointer.id) != nullptr))
        orbit (pointer);
    // Has to come last: orbit measures its movement from the previous value.
    last_positions[pointer.id] = pixel;
}

// Promotes a focused source to a dragged one on the first movement, then reports the new position.
// Called under the write lock.
void SceneEditor::drag_step (const Pointer& pointer)
{
    const int id = pointer.id;
    const auto* focused = handler->focused_source (id);
    if (focused == nullptr)
        return;
    if (handler->dragged_source (id) == nullptr)
    {
        // An OSC move may hold the source already: it keeps it.
        if (handler->is_dragged (focused->channel))
            return;
        handler->on_drag_begin (*focused, id);
        request_repaint();
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }
    // Looked up again because the handler may not have accepted the drag.
    const auto* source = handler->dragged_source (id);
    if (source == nullptr)
        return;
    const auto target =
        drag_target (to_vec3d (source->position), pointer.position.roundToInt().toDouble() - drag_offset);
    // A position that is not finite would reach the renderer and the plug-in that owns the source.
    if (!target)
        return;
    model::Position position;
    position.__set_x (target->x);
    position.__set_y (target->y);
    position.__set_z (target->z);
    // Only reports the wish: the source is const here, and the base handler's on_drag does nothing
    // with it.
    handler->on_drag (*source, position, id);
}

// Finds where a source at s should go when the pointer is at pixel q: casts a ray through the
// pixel, meets it with the cone or the drag plane and limits the result to the room.
std::optional<Vec3d> SceneEditor::drag_target (const Vec3d& s, juce::Point<double> q) const
{
    const Matrix44d m = get_mvp() * source_transform;
    const auto p0 = screen_to_world (m, {q.x, q.y, 0.0});
    const auto p1 = screen_to_world (m, {q.x, q.y, 1.0});
    if (!p0 || !p1)
        return std::nullopt;
    const Vec3d d = *p1 - *p0;

    Vec3d through = s;
    std::optional<Vec3d> result;
    // True when the drag plane lies nearer to horizontal, that is, when its normal points mostly
    // up or down.
    const bool floor_view = std::abs (drag_plane_normal.y) > 0.5;
    // Inside the unit circle height follows from the distance to the centre: on the cone, 0.6 out
    // means a height of 0.4. From the rim outwards the plane is used.
    if (auto_z_button->getToggleState() && floor_view && std::sqrt (s.x * s.x + s.z * s.z) < 1.0)
    {
        const Vec3d candidate = cone_hit (s, *p0, d);
        // A hit below the floor is not used as it is; its foot on y = 0 becomes the point the drag
        // plane passes through.
        if (candidate.y >= 0.0)
            result = candidate;
        else
            through = Vec3d (candidate.x, 0.0, candidate.z);
    }
    if (!result)
        result = plane_hit (drag_plane_normal, through, *p0, d);
    // Must precede the clamp, which would turn infinity into a believable edge position and let
    // NaN through.
    if (!zk::math::all_finite (*result))
        return std::nullopt;
    return Vec3d (
        std::clamp (result->x, -1.0, 1.0), std::clamp (result->y, 0.0, 1.0), std::clamp (result->z, -1.0, 1.0));
}

void SceneEditor::pinch()
{
    const double distance = getTouchDistance();
    // Touches that started on one pixel give no scale to compare with: start again from here.
    if (!(pinch_start_distance > 0.0))
    {
        pinch_start_zoom = zoom;
        pinch_start_distance = distance;
        return;
    }
    // Scaled from the values at the start of the pinch, not from the last step, so rounding does
    // not build up. A spread growing from 50 to 75 gives 1.5 times the starting zoom, before the
    // limits.
    zoom = std::clamp (distance * pinch_start_zoom / pinch_start_distance, min_zoom, max_zoom);
    request_repaint();
}

void SceneEditor::orbit (const Pointer& pointer)
{
    // Relies on the press having stored a position; without one the movement is counted from
    // (0,0).
    const auto previous = last_positions.try_emplace (pointer.id).first->second.toDouble();
    const double w = getWidth(), h = getHeight();
    // Crossing the full width turns by 180 degrees, so 200 pixels in a view 800 wide turn by 45.
    // The callers' size check keeps the divisors above zero. This angle wraps at a full turn,
    // while the tilt below stops at its limits.
    rx.jump (std::fmod (rx.value + (pointer.position.x - previous.x) * 180.0 / w, 360.0));
    ry.jump (std::clamp (ry.value - (pointer.position.y - previous.y) * 180.0 / h, min_ry, max_ry));
    request_repaint();
}

void SceneEditor::pointer_released (const Pointer& pointer)
{
    // Ending what a pointer holds needs no geometry: a view without size still ends it.
    const bool steps = runs_handler_steps (pointer.id);
    if (!steps || handler->hovered_source (pointer.id) == nullptr)
        touches.erase (pointer.id);
    if (!steps)
        return;
    const int id = pointer.id;
    handler->write_locked_call (
        [&]
        {
            // The drag ends first because the loop below spares dragged sources; in the other
            // order this touch's own source would keep its hover and focus.
            if (handler->dragged_source (id) != nullptr)
            {
                request_repaint();
                handler->on_drag_end (id);
            }
            // A mouse still rests over the source after its button is up, so it keeps hover and
            // focus. A lifted finger does not.
            if (!pointer.touch)
                return;
            // Clears the ids of other touches too, not just the one lifted, except where the
            // source is still dragged by anyone, an OSC move included.
            for (int i = 0; i < touch_release_ids; ++i)
            {
                if (const auto* focused = handler->focused_source (i);
                    focused != nullptr && !handler->is_dragged (focused->channel))
                {
                    request_repaint();
                    handler->on_blur (i);
                }
                if (const auto* hovered = handler->hovered_source (i);
                    hovered != nullptr && !handler->is_dragged (hovered->channel))
                {
                    request_repaint();
                    handler->on_hover_end (i);
                }
            }
        });
}

// Mean distance of the touches from their centre, in whole pixels per touch. For (0,0) and (10,10)
// the centre is (5,5), each distance of 7.07 is cut to 7 and the result is 7. A single touch gives
// 0.
double SceneEditor::getTouchDistance() const
{
    if (touches.empty())
        return 0.0;
    const int count = static_cast<int> (touches.size());
    int sum_x = 0, sum_y = 0;
    for (const auto& [id, p] : touches)
    {
        sum_x += p.x;
        sum_y += p.y;
    }
    const int cx = sum_x / count, cy = sum_y / count;
    int total = 0;
    for (const auto& [id, p] : touches)
        total += static_cast<int> (std::hypot (p.x - cx, p.y - cy));
    return static_cast<double> (total) / count;
}

namespace
{
SceneEditor::Pointer pointer_of (const juce::MouseEvent& event)
{
    return {event.source.getIndex(), event.position, event.source.isTouch()};
}
} // namespace

void SceneEditor::mouseMove (const juce::MouseEvent& event)
{
    pointer_moved (pointer_of (event));
}

void SceneEditor::mouseDown (const juce::MouseEvent& event)
{
    pointer_pressed (pointer_of (event));
}

void SceneEditor::mouseDrag (const juce::MouseEvent& event)
{
    pointer_dragged (pointer_of (event));
}

void SceneEditor::mouseUp (const juce::MouseEvent& event)
{
    pointer_released (pointer_of (event));
}

// The wheel adds to the zoom, whereas the magnify gesture multiplies it. Neither needs the view's
// size, so being enabled is enough.
void SceneEditor::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (!isEnabled())
        return;
    const double next = zoom + static_cast<double> (wheel.deltaY);
    // Checked before the clamp, which would pass NaN on into the stored zoom.
    if (!std::isfinite (next))
        return;
    zoom = std::clamp (next, min_zoom, max_zoom);
    request_repaint();
}

void SceneEditor::mouseMagnify (const juce::MouseEvent&, float scale_factor)
{
    if (!isEnabled())
        return;
    const double next = zoom * static_cast<double> (scale_factor);
    if (!std::isfinite (next))
        return;
    zoom = std::clamp (next, min_zoom, max_zoom);
    request_repaint();
}
