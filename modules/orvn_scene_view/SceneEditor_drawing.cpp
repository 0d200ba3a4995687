/*
 * Paints the scene view in layers, from the background up to the legend. paint() derives one
 * matrix for the scene and one for the source box, plus a fade between 0 and 1. The fade dims the
 * grid, axes and box edges by the same amount as it brings in the compass, so the two views blend
 * into each other. paint_source_box has to run before paint_hover_aids: it picks the face and
 * stores drag_plane_normal, and the hover planes are built from both. The painters here test
 * projected shapes with the drawable helpers before drawing them.
 */
#include <array>
#include <cmath>

#include "SceneEditor.h"
#include "Scene_colours.h"
#include "Scene_projection.h"

using zk::math::Matrix44d;
using zk::math::Vec3d;
using zk::scene_view::project;
using zk::scene_view::quad;

namespace
{
const juce::Colour background{0xff252525};

using Face = std::array<Vec3d, 4>;

// The faces of the source box, corners ordered so that (q1 - q0) x (q2 - q0) points out.
const std::array<Face, 6> box_faces{{
    {{{-1, 0, -1}, {-1, 0, 1}, {-1, 1, 1}, {-1, 1, -1}}},
    {{{1, 0, -1}, {1, 1, -1}, {1, 1, 1}, {1, 0, 1}}},
    {{{-1, 0, -1}, {-1, 1, -1}, {1, 1, -1}, {1, 0, -1}}},
    {{{-1, 0, 1}, {1, 0, 1}, {1, 1, 1}, {-1, 1, 1}}},
    {{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}},
    {{{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
}};

// A zero vector comes back as it is, because dividing by its length would turn it into NaN and
// spoil the dot products that choose the drag face.
Vec3d unit_or_unchanged (const Vec3d& v)
{
    const double length = glm::length (v);
    return length != 0.0 ? v / length : v;
}

// Replaces the colour's own alpha instead of scaling it. The ends are clamped first so the rounded
// value fits in a byte: 0.5 gives lround (127.5) = 128, and 1.2 gives 255.
juce::Colour with_fade (juce::Colour colour, float alpha)
{
    return colour.withAlpha (alpha <= 0.0f   ? juce::uint8 (0)
                             : alpha >= 1.0f ? juce::uint8 (255)
                                             : static_cast<juce::uint8> (std::lround (255.0f * alpha)));
}

juce::Line<float> on_screen (const juce::Line<float>& line, const juce::AffineTransform& screen)
{
    return {line.getStart().transformedBy (screen), line.getEnd().transformedBy (screen)};
}

const juce::PathStrokeType hairline (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

// The test covers the bounds of the whole path, so an outline that fails it is left out entirely,
// not trimmed the way grid lines are.
void stroke_if_drawable (juce::Graphics& g, const juce::Path& path)
{
    if (zk::scene_view::drawable (path.getBounds()))
        g.strokePath (path, hairline);
}
} // namespace

void SceneEditor::paint (juce::Graphics& g)
{
    // Filled before any early return, so a view that cannot be projected still shows a plain
    // background.
    g.fillAll (background);
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    if (w <= 0.0f || h <= 0.0f)
        return;
    const Matrix44d mvp = get_mvp();
    // The right-hand factor acts first: box coordinates go through source_transform into the
    // scene, then through the camera.
    const Matrix44d m_src = mvp * source_transform;
    // A broken source transform or camera shows nothing rather than garbage.
    if (!zk::math::all_finite (mvp) || !zk::math::invert (m_src))
        return;

    // Stays 0 unless sources can be edited and three_dee is 0, which keeps the grid at full
    // strength and the compass hidden.
    float fade = 0.0f;
    if (allow_source_editing && three_dee.value == 0.0)
    {
        // Runs from 0 at ry = -45 to 1 at ry = -90, so ry = -67.5 gives 0.5. Angles above -45 make
        // t negative and end up as 0, and those below -90 are held at 1.
        const double t = -(ry.value + 45.0) / 45.0;
        fade = t < 0.0 ? 0.0f : static_cast<float> (std::min (1.0, t));
    }

    paint_frame (g, mvp, fade);
    Face drag_face{};
    // Fills drag_face and sets drag_plane_normal as well as returning how squarely that face meets
    // the view, so it cannot be moved below the hover aids.
    const double best = paint_source_box (g, m_src, fade, drag_face);
    if (handler != nullptr && allow_source_editing && !options.sources_only)
        paint_hover_aids (g, m_src, drag_face, best, fade);
    // Uses the box matrix because the compass lies on the floor of the source box.
    if (three_dee.value == 0.0 && !options.sources_only)
        paint_compass (g, m_src, fade);
    paint_triangulation (g, mvp);
    if (!hide_details)
        paint_legend (g);
}

void SceneEditor::paint_frame (juce::Graphics& g, const Matrix44d& mvp, float fade)
{
    // Maps projected coordinates to pixels for the current size, and is worked out afresh in each
    // painter so a resize needs no extra handling.
    const auto screen =
        zk::scene_view::screen_mapping (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    const float frame_alpha = 1.0f - fade;

    g.setColour (with_fade (juce::Colour (0xff333333), frame_alpha));
    // Draws 21 lines in each direction on the plane y = 0, one unit apart from -10 to 10. Each is
    // cut to its drawable part, so a line partly out of range still shows the rest.
    for (int k = -10; k <= 10; ++k)
    {
        const double i = static_cast<float> (k);
        for (const auto& line : {on_screen (project (mvp, {i, 0, -10}, {i, 0, 10}), screen),
                                 on_screen (project (mvp, {-10, 0, i}, {10, 0, i}), screen)})
            if (const auto part = zk::scene_view::drawable_part (line))
                g.drawLine (*part);
    }

    struct Axis
    {
        const char* text;
        Vec3d arrow_end, label_point;
        juce::uint32 colour;
    };
    // The letters do not follow the internal axes: Y is drawn along negative z and Z along
    // positive y. Each label point lies half a unit beyond its arrow tip.
    const Axis axes[] = {{"X", {5, 0, 0}, {5.5, 0, 0}, 0xffe93356},
                         {"Y", {0, 0, -5}, {0, 0, -5.5}, 0xff2bc27c},
                         {"Z", {0, 5, 0}, {0, 5.5, 0}, 0xff4e7ba6}};
    for (std::size_t k = 0; k < std::size (axes); ++k)
    {
        const auto& axis = axes[k];
        const auto arrow = on_screen (project (mvp, {}, axis.arrow_end), screen);
        const auto label = on_screen (project (mvp, {}, axis.label_point), screen);
        // An axis running off towards the camera shows neither its arrow nor its letter.
        if (!zk::scene_view::drawable (arrow) || !zk::scene_view::drawable (label))
            continue;
        // The letter scales with the projected gap between arrow tip and label: a gap of 12 pixels
        // gives a height of 24, while 3 is raised to 10 and 20 is held at 30.
        const float height = std::clamp (2.0f * arrow.getEnd().getDistanceFrom (label.getEnd()), 10.0f, 30.0f);
        g.setColour (with_fade (juce::Colour (axis.colour), frame_alpha));
        g.drawArrow (arrow, 2.0f, 10.0f, 20.0f);
        // Laid out again only when the camera changes the letter's size.
        auto& letter = axis_letters[k];
        const int side = juce::roundToInt (height);
        if (letter.height != height)
        {
            // The height is the sole key of this cache, as each slot keeps the same text. The
            // glyphs are laid out in a square at the origin, so a moved label needs just a new
            // translation below.
            letter.height = height;
            letter.glyphs.clear();
            letter.glyphs.addFittedText (juce::Font (height),
                                         axis.text,
                                         0.0f,
                                         0.0f,
                                         static_cast<float> (side),
                                         static_cast<float> (side),
                                         juce::Justification::centred,
                                         1,
                                         0.2f);
        }
        const auto at = label.getEnd();
        const juce::Rectangle<int> area (
            juce::roundToInt (at.x - height / 2.0f), juce::roundToInt (at.y - height / 2.0f), side, side);
        // Skips letters outside the region being repainted.
        if (g.clipRegionIntersects (area))
            letter.glyphs.draw (g, juce::AffineTransform::translation (area.getPosition().toFloat()));
    }
}

double SceneEditor::paint_source_box (juce::Graphics& g, const Matrix44d& m_src, float fade, Face& drag_face)
{
    const auto screen =
        zk::scene_view::screen_mapping (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    const double w = getWidth(), h = getHeight();
    // Takes the view centre at depths 0 and 1 back into box coordinates, so the direction can be
    // compared directly with the box normals. If either point cannot be found the direction is
    // zero, each face scores 0 and the first one wins.
    const auto near = screen_to_world (m_src, {w / 2.0, h / 2.0, 0.0});
    const auto far = screen_to_world (m_src, {w / 2.0, h / 2.0, 1.0});
    const Vec3d view_direction = near && far ? unit_or_unchanged (*far - *near) : Vec3d{};

    const auto edge_colour = with_fade (juce::Colour (0xff606060), 1.0f - fade);
    double best = -1.0;
    Vec3d best_normal{};
    // Set before the loop so the caller gets a real face even if no comparison below succeeds.
    drag_face = box_faces[0];
    for (const auto& face : box_faces)
    {
        const Vec3d normal = unit_or_unchanged (glm::cross (face[1] - face[0], face[2] - face[0]));
        // The normals point outwards, so the highest score belongs to the face on the far side of
        // the box, seen from within. Looking along (0.6, 0, -0.8), the -z face wins with 0.8. On a
        // tie the earlier face stays.
        const double facing = glm::dot (view_direction, normal);
        if (facing > best)
        {
            best = facing;
            best_normal = normal;
            drag_face = face;
        }
        g.setColour (edge_colour);
        stroke_if_drawable (g, quad (m_src, screen, face[0], face[1], face[2], face[3]));
    }
    if (allow_source_editing)
    {
        g.setColour (with_fade (juce::Colour (0xffc0c0c0), 1.0f - fade));
        // Strokes the chosen face again after the loop, so that no darker edge of a neighbouring
        // face covers its lighter outline.
        stroke_if_drawable (g, quad (m_src, screen, drag_face[0], drag_face[1], drag_face[2], drag_face[3]));
    }
    drag_plane_normal = best_normal;
    return best;
}

void SceneEditor::paint_hover_aids (
    juce::Graphics& g, const Matrix44d& m_src, const Face& drag_face, double best, float fade)
{
    const auto screen =
        zk::scene_view::screen_mapping (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    // The fill fades out as the plane is seen head-on: best = 1 gives 0, and best = 0.6 gives
    // 0.06.
    const float fill_alpha = static_cast<float> (0.15 * (1.0 - best));
    const Vec3d n = drag_plane_normal;
    Face face = drag_face;
    for (int id = 0; id < 10; ++id)
    {
        const auto* source = handler->get_hovered_source (id);
        if (source == nullptr)
            continue;
        const Vec3d p (source->position.x, source->position.y, source->position.z);
        // Distance along the normal from the face's present position to the source. The face keeps
        // its shift from one source to the next, which works because face[0] is read again each
        // time. With n = (0, 0, -1), a face at z = -1 and p.z = 0.5, the shift is -1.5 and the
        // corners move to z = 0.5.
        const double shift = glm::dot (n, p) - glm::dot (n, face[0]);
        for (auto& corner : face)
            corner += shift * n;
        const auto plane = quad (m_src, screen, face[0], face[1], face[2], face[3]);
        // Drops a line from the source straight down or up to the box floor at y = 0, to show its
        // height.
        const auto line = on_screen (project (m_src, p, {p.x, 0.0, p.z}), screen);
        if (!zk::scene_view::drawable (plane.getBounds()) || !zk::scene_view::drawable (line))
            continue;
        g.setColour (with_fade (juce::Colour (0xffc0c0c0), 1.0f - fade));
        g.strokePath (plane, hairline);
        g.setColour (with_fade (juce::Colours::white, fill_alpha));
        g.fillPath (plane);
        g.setColour (juce::Colour (0xff606060));
        g.drawLine (line, 1.0f);
    }
}

void SceneEditor::paint_compass (juce::Graphics& g, const Matrix44d& m_src, float fade)
{
    const auto screen =
        zk::scene_view::screen_mapping (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    auto corner = [&] (const Vec3d& p)
    {
        const Vec3d ndc = zk::math::transform_point_abs_w (m_src, p);
        return juce::Point<float> (static_cast<float> (ndc.x), static_cast<float> (ndc.y)).transformedBy (screen);
    };
    const auto top_left = corner ({-1, 0, -1}), top_right = corner ({1, 0, -1}), bottom_right = corner ({1, 0, 1});
    const auto bounds = polar_plot.bounds.toFloat();

    // Restores the context on every way out, so the transform added next does not affect the
    // layers painted later.
    const juce::Graphics::ScopedSaveState saved (g);
    // Three corner pairs fix an affine map from the plot's bounds to the box floor. The fourth
    // corner follows as a parallelogram, whatever the perspective projection would give.
    g.addTransform (juce::AffineTransform::fromTargetPoints (bounds.getX(),
                                                             bounds.getY(),
                                                             top_left.x,
                                                             top_left.y,
                                                             bounds.getRight(),
                                                             bounds.getY(),
                                                             top_right.x,
                                                             top_right.y,
                                                             bounds.getRight(),
                                                             bounds.getBottom(),
                                                             bottom_right.x,
                                                             bottom_right.y));
    if (fade < 0.001f || !zk::scene_view::drawable (top_left) || !zk::scene_view::drawable (top_right) ||
        !zk::scene_view::drawable (bottom_right))
        return;
    for (const auto& object : polar_plot.objects)
    {
        // Scales each object's own alpha, so the plot keeps its relative opacities: 200 at a fade
        // of 0.5 becomes 100.
        const auto alpha = std::min (255L, std::lround (object.colour.getAlpha() * fade));
        g.setColour (object.colour.withAlpha (static_cast<juce::uint8> (alpha)));
        if (object.stroke)
            g.strokePath (object.path, object.stroke_type, object.transform);
        else
            g.fillPath (object.path, object.transform);
    }
}

void SceneEditor::paint_legend (juce::Graphics& g)
{
    using namespace zk::scene_view;
    const std::pair<const char*, juce::Colour> rows[] = {{"SPEAKER", speaker_colour},
                                                         {"SUBWOOFER", woofer_colour},
                                                         {"ORIGIN (0|0|0)", origin_colour},
                                                         {"REFERENCE POINT", reference_point_colour},
                                                         {"EXTRUDED SPEAKER", extruded_speaker_colour},
                                                         {"BORDER SPEAKER", border_speaker_colour}};
    // info_area supplies the rectangle alone. The copy is used up from the top, row by row, so the
    // component itself is not changed.
    auto area = info_area->getBounds();
    g.setFont (18.75f);
    for (const auto& [text, colour] : rows)
    {
        auto row = area.removeFromTop (std::min (25, area.getHeight()));
        const auto cell = row.removeFromLeft (std::min (18, row.getWidth()));
        g.setColour (colour);
        // Keeps the 18 pixel dot centred on its cell even when the cell is smaller. A full row of
        // 25 puts it (25 - 18) / 2 = 3 pixels down; a cell 10 wide moves it 4 pixels left.
        g.fillEllipse (static_cast<float> (cell.getX() - (18 - cell.getWidth()) / 2),
                       static_cast<float> (row.getY() + (row.getHeight() - 18) / 2),
                       18.0f,
                       18.0f);
        row.removeFromLeft (std::min (10, row.getWidth()));
        g.setColour (juce::Colours::white);
        g.drawFittedText (juce::translate (text), row, juce::Justification::centredLeft, 1, 0.3f);
    }
}
