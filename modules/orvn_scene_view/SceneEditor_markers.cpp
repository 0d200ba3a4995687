/*
 * Paints the markers of the 3D view: speakers, sources, their labels and a disc on the floor below
 * a source. A paint first gathers the markers into one list in projected coordinates, sorts it by
 * depth and then draws it between the back and the front hulls, so the hulls appear to enclose the
 * markers. Hulls come either from cached layers or from paths made for this paint. Label outlines
 * and their images are kept between paints in a cache keyed by name, which const methods fill as
 * they draw.
 */
#include <algorithm>
#include <cmath>

#include "SceneEditor.h"
#include "Scene_colours.h"
#include "Scene_projection.h"

namespace model = zk::orvane::model;
using zk::math::Matrix44d;
using zk::math::Vec3d;
using namespace zk::scene_view;

namespace
{
// The limit is tested before an insertion, so the cache can reach 1025 entries; the next lookup
// then empties it completely.
constexpr std::size_t max_cached_labels = 1024;

juce::uint8 colour_byte (double value)
{
    // Written as a negated comparison so that NaN gives 0 too and does not reach the rounding
    // below. Within the range 0.5 becomes 127.5 and rounds to 128.
    if (!(value > 0.0))
        return 0;
    if (value >= 1.0)
        return 255;
    return static_cast<juce::uint8> (std::lround (value * 255.0));
}

Vec3d to_vec3d (const model::Position& position)
{
    return {position.x, position.y, position.z};
}

// The software renderer rasterises a path over every row of the clip: a marker's few pixels
// would cost a scan of the whole view. Clipping to the path first leaves its pixels as they were;
// the margin outlasts the rounding of the clip under a scaled context.
void fill_small_path (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform = {})
{
    // The reduced clip must not outlive this fill, or the next marker would be cut to the bounds
    // of this one.
    const juce::Graphics::ScopedSaveState saved (g);
    // A path wholly outside the current clip leaves an empty region, and the fill is skipped.
    if (g.reduceClipRegion (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (2)))
        g.fillPath (path, transform);
}

bool is_synthesised_extrusion (const model::Speaker& speaker)
{
    return speaker.name.find (" extruded") != std::string::npos;
}

bool is_synthesised_copy (const model::Speaker& speaker)
{
    return speaker.name.find (" copy") != std::string::npos;
}
} // namespace

// Splits triangles by the way they face after projection, giving the front-facing path first and
// the back-facing one second. Facing is decided in projected coordinates, before the screen
// transform, so a flipped y axis in that transform cannot swap the two.
std::pair<juce::Path, juce::Path>
SceneEditor::triangles_to_paths (const Matrix44d& mvp,
                                 const juce::AffineTransform& screen,
                                 const std::vector<zk::triangulation::Triangle>& triangles)
{
    juce::Path front, back;
    for (const auto& triangle : triangles)
    {
        juce::Point<double> v[3];
        for (int k = 0; k < 3; ++k)
        {
            const Vec3d ndc =
                zk::math::transform_point_abs_w (mvp, Vec3d (triangle.vertices[static_cast<std::size_t> (k)]));
            v[k] = {ndc.x, ndc.y};
        }
        const auto area = static_cast<float> (
            0.5 * (v[0].x * (v[1].y - v[2].y) + v[1].x * (v[2].y - v[0].y) + v[2].x * (v[0].y - v[1].y)));
        // Drops slivers seen edge-on, and also NaN, which fails the comparison. Right-angled legs
        // of 0.004 give an area of 0.000008 and are dropped; legs of 0.01 give 0.00005 and stay.
        if (!(std::abs (area) >= 1e-5f))
            continue;
        // Twice the signed area, taken in double so the sign does not suffer from the float
        // rounding. The corners (0,0), (1,0), (0,1) give 1 and count as front; swapping the last
        // two gives -1 and back. Back triangles are added with two corners exchanged, so both
        // paths wind the same way.
        const double cross = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
        const auto a = v[0].toFloat(), b = v[1].toFloat(), c = v[2].toFloat();
        if (cross > 0.0)
            front.addTriangle (a, b, c);
        else if (cross < 0.0)
            back.addTriangle (a, c, b);
    }
    front.applyTransform (screen);
    back.applyTransform (screen);
    return {front, back};
}

void SceneEditor::paint_triangulation (juce::Graphics& g, const Matrix44d& mvp)
{
    std::vector<Vert> markers;
    if (!options.sources_only)
        collect_speaker_markers (markers, mvp);
    // Besides adding markers this paints the height discs at once, which puts them beneath the
    // hulls and every marker. It runs after the speakers, so at equal depth a source is drawn over
    // a speaker.
    collect_source_markers (g, markers, mvp);
    // Larger depths are painted first and smaller ones cover them. The sort must be stable to keep
    // the collecting order on ties, and it needs depths without NaN, which the collectors ensure
    // by their finite checks.
    std::stable_sort (markers.begin(), markers.end(), [] (const Vert& a, const Vert& b) { return a.depth > b.depth; });

    const bool hulls = !hide_details && has_hulls();
    const bool cached = caches_apply();
    // Filled only when there are hulls but the caches do not apply; its presence then selects
    // direct drawing over the layers, both below and above the markers.
    std::optional<Hull_paths> fresh;
    if (hulls && cached)
        update_hull_layers (mvp);
    else
        release_hull_layers();
    if (hulls && !cached)
        fresh = hull_paths (mvp);

    if (fresh)
        stroke_back_hulls (g, *fresh);
    else
        draw_layer (g, under_hulls);

    for (const auto& marker : markers)
        paint_marker (g, marker);

    if (fresh)
        draw_front_hulls (g, *fresh);
    else
        draw_layer (g, over_hulls);
}

void SceneEditor::collect_speaker_markers (std::vector<Vert>& markers, const Matrix44d& mvp) const
{
    auto add = [&] (const Vec3d& position, juce::Colour colour, float radius, const juce::String& name)
    {
        const Vec3d ndc = zk::math::transform_point_abs_w (mvp, position);
        // A point the camera cannot place has no depth to sort by.
        if (zk::math::all_finite (ndc))
            markers.push_back ({ndc.x, ndc.y, ndc.z, colour, radius, name, 0.0f});
    };
    // An empty or hidden group adds nothing, its centre included. The reference point is tied to
    // the speaker group alone, so it is not added twice and disappears when the speakers are
    // switched off.
    auto add_group =
        [&] (const model::Processed_speakers& group, bool shown, juce::Colour plain, bool with_reference_point)
    {
        if (group.speakers.empty() || !shown)
            return;
        if (!hide_details)
        {
            add (Vec3d (group.center), reference_point_colour.withAlpha (juce::uint8 (0x80)), 5.0f, {});
            if (with_reference_point)
                add (reference_point, reference_point_colour, 5.0f, {});
        }
        for (const auto& speaker : group.speakers)
        {
            const bool extruded = is_synthesised_extrusion (speaker);
            // With details hidden, synthesised speakers are left out. With details shown, a copy
            // is drawn in the colour of an ordinary speaker, while an extruded one has its own.
            if ((extruded || is_synthesised_copy (speaker)) && hide_details)
                continue;
            // Later assignments win: extruded overrides border, and hidden details override both
            // with the plain group colour.
            auto colour = speaker.extrude_to_bottom ? border_speaker_colour : plain;
            if (extruded)
                colour = extruded_speaker_colour;
            if (hide_details)
                colour = plain;
            add (
                to_vec3d (speaker.position), colour.withAlpha (juce::uint8 (0xbf)), 10.0f, juce::String (speaker.name));
        }
    };
    add_group (speakers, speakers_toggle->getToggleState(), speaker_colour, true);
    add_group (subwoofers, subwoofers_toggle->getToggleState(), woofer_colour, false);
}

void SceneEditor::collect_source_markers (juce::Graphics& g, std::vector<Vert>& markers, const Matrix44d& mvp) const
{
    if (handler == nullptr || !sources_toggle->getToggleState())
        return;
    // Sources have a transform of their own on top of the view's. Speakers are projected without
    // it, so the two matrices must not be exchanged.
    const Matrix44d m_src = mvp * source_transform;
    // Once per paint rather than twice per source: the discs map pixels back into the room.
    const auto m_src_inverse = zk::math::invert (m_src);
    for (const auto& source : sources)
    {
        if (!source_is_visible (source))
            continue;
        // Channels outside the handler's tables belong to no pointer.
        const bool known = Scene_editor_handler::valid_channel (source.channel);
        // The test of the channel comes first because the handler asserts on a channel outside its
        // tables.
        const bool hovered = known && handler->is_hovered (source.channel);
        const bool dragged = known && handler->is_dragged (source.channel);

        juce::Colour colour (
            colour_byte (source.colour.red), colour_byte (source.colour.green), colour_byte (source.colour.blue));
        colour =
            hovered ? colour.brighter (0.4f).withAlpha (juce::uint8 (0xff)) : colour.withAlpha (juce::uint8 (0xbf));
        // Comes after the hover colour so that a disabled view shows no highlight.
        if (!isEnabled())
            colour = silent_source_colour;
        const Vec3d ndc = zk::math::transform_point_abs_w (m_src, to_vec3d (source.position));
        if (!zk::math::all_finite (ndc))
            continue;
        // A negative or broken gain still leaves a dot to find the source by.
        const float radius = 1.0f + 9.0f * static_cast<float> (source.gain);
        // A gain of 1 gives a radius of 10, 0.5 gives 5.5 and 0 gives 1. The outline width of 2
        // marks a dragged source; 0 makes paint_marker leave out the ring.
        const Vert marker{ndc.x,
                          ndc.y,
                          ndc.z,
                          colour,
                          std::isfinite (radius) ? std::max (1.0f, radius) : 1.0f,
                          juce::String (source.name),
                          dragged ? 2.0f : 0.0f};
        markers.push_back (marker);
        if (m_src_inverse)
            paint_height_disc (g, marker, source, m_src, *m_src_inverse);
    }
}

// Draws a translucent ellipse on the plane y = 0 under the source. It is skipped when a point
// cannot be unprojected or a corner cannot be drawn, and the marker itself is unaffected.
void SceneEditor::paint_height_disc (juce::Graphics& g,
                                     const Vert& marker,
                                     const model::Source& source,
                                     const Matrix44d& m_src,
                                     const Matrix44d& m_src_inverse) const
{
    const auto screen = screen_mapping (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    const auto centre = ndc_to_pixel (marker.x, marker.y, getWidth(), getHeight());
    const auto p1 = unproject (m_src_inverse, Vec3d (centre.x + marker.radius, centre.y, marker.depth));
    const auto p0 = unproject (m_src_inverse, Vec3d (centre.x, centre.y, marker.depth));
    if (!p0 || !p1)
        return;
    const Vec3d step = *p1 - *p0;
    const double squared = glm::dot (step, step);
    const double r = squared == 0.0 ? 0.0 : std::sqrt (squared);
    // The disc grows with height: a source on the floor (y = 0) gets q = r, one at y = 1 gets
    // twice that.
    const double q = (source.position.y + 1.0) * r;
    const double x = source.position.x, z = source.position.z;
    auto corner = [&] (double cx, double cz)
    {
        const Vec3d ndc = zk::math::transform_point_abs_w (m_src, {cx, 0.0, cz});
        return juce::Point<float> (static_cast<float> (ndc.x), static_cast<float> (ndc.y)).transformedBy (screen);
    };
    // Three corners of the floor square fix an affine map. The fourth follows as a parallelogram,
    // so perspective within the disc is approximated.
    const auto d1 = corner (x - q, z - q), d2 = corner (x + q, z - q), d3 = corner (x + q, z + q);
    if (!drawable (d1) || !drawable (d2) || !drawable (d3))
        return;
    juce::Path disc;
    // The last two arguments are width and height, so the circle fills the box from (-100,-100) to
    // (0,0). The three source points of the transform below are corners of exactly that box and
    // must change along with it.
    disc.addEllipse (-100.0f, -100.0f, 100.0f, 100.0f);
    g.setColour (juce::Colours::black.withAlpha (juce::uint8 (0x33)));
    fill_small_path (g,
                     disc,
                     juce::AffineTransform::fromTargetPoints (
                         -100.0f, -100.0f, d1.x, d1.y, 0.0f, -100.0f, d2.x, d2.y, 0.0f, 0.0f, d3.x, d3.y));
}

void SceneEditor::paint_marker (juce::Graphics& g, const Vert& marker) const
{
    // Only the low end of the depth range is cut; a large depth is still painted.
    if (marker.depth < -1.0)
        return;
    const auto at = ndc_to_pixel (marker.x, marker.y, getWidth(), getHeight()).toFloat();
    if (!drawable (at))
        return;
    juce::Path dot;
    dot.addEllipse (at.x - marker.radius, at.y - marker.radius, 2.0f * marker.radius, 2.0f * marker.radius);
    g.setColour (marker.colour);
    fill_small_path (g, dot);
    const auto outline = marker.colour.brighter (0.4f).withAlpha (marker.colour.getAlpha());
    g.setColour (outline);
    if (marker.outline > 0.0f)
    {
        // The ring is turned into a path of its own so that it too can go through the clipped
        // fill. The physical scale factor keeps its curves smooth on a dense display.
        juce::Path ring;
        juce::PathStrokeType (marker.outline, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (ring, dot, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
        fill_small_path (g, ring);
    }
    paint_label (g, marker.name, outline, {static_cast<int> (at.x), static_cast<int> (at.y)});
}

// Returns the cache's own entry, laying out the text on the first request. The reference holds
// until a later call empties the cache, so use it before asking for another label.
SceneEditor::Label& SceneEditor::label (const juce::String& name) const
{
    if (label_path_cache.size() > max_cached_labels)
        label_path_cache.clear();
    auto found = label_path_cache.find (name);
    if (found != label_path_cache.end())
        return found->second;
    juce::GlyphArrangement glyphs;
    // The box runs from x = -50 to 50 and starts at y = 10, which centres one line of text below
    // the marker. Long names are squeezed, down to 0.3 of their width.
    glyphs.addFittedText (
        juce::Font (22.0f), name, -50.0f, 10.0f, 100.0f, 50.0f, juce::Justification::centredTop, 1, 0.3f);
    Label made;
    glyphs.createPath (made.path);
    return label_path_cache.emplace (name, std::move (made)).first->second;
}

void SceneEditor::paint_label (juce::Graphics& g,
                               const juce::String& name,
                               juce::Colour colour,
                               juce::Point<int> at) const
{
    auto& text = label (name);
    if (!label_images_apply())
    {
        // Without images the outline is filled directly, and the cached image stays as it was.
        g.setColour (colour);
        fill_small_path (g, text.path, juce::AffineTransform::translation (at.toFloat()));
        return;
    }
    // Drawn again only when its colour changes (a hover); whole-pixel offsets keep the
    // glyphs' coverage what a fill at a whole-pixel place gives.
    if (!text.drawn || text.colour != colour)
    {
        text.drawn = true;
        text.colour = colour;
        // Cleared first, so a label without an area ends up with no image and is left out below
        // instead of showing an old one.
        text.image = {};
        const auto area = text.path.getBounds().getSmallestIntegerContainer().expanded (1);
        if (!area.isEmpty())
        {
            // Offset of the image from the marker. Bounds starting at x = -20.4 give -21 and, with
            // the margin, -22, so a marker at 300 has its image drawn at 278.
            text.origin = area.getPosition();
            text.image = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
            juce::Graphics image (text.image);
            image.setColour (colour);
            image.fillPath (text.path, juce::AffineTransform::translation (-text.origin.toFloat()));
        }
    }
    if (!text.image.isValid())
        return;
    // Images take the opacity of the colour set last; the image holds the colour's own.
    g.setOpacity (1.0f);
    g.drawImageAt (text.image, at.x + text.origin.x, at.y + text.origin.y);
}
