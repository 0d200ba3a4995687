/*
 * Draws the speaker and subwoofer hulls with their zones, and keeps the result as two images: back
 * parts and front parts. update_hull_layers compares a key of camera, size, setup count and
 * toggles with the stored one, and on a difference projects the paths again and renders both
 * images. draw_layer then copies an image to its place in the view. The key and the images belong
 * together, so release_hull_layers clears them in one go.
 */
#include <algorithm>

#include "SceneEditor.h"
#include "Scene_colours.h"
#include "Scene_projection.h"

using zk::math::Matrix44d;
using namespace zk::scene_view;

namespace
{
// Half the width, 1 pixel, lies on each side of the path and mitred corners reach further, so a
// wider stroke needs a larger stroke_margin or the layer images will cut it off.
const juce::PathStrokeType edge_stroke (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

// How far a stroke of edge_stroke reaches past its path, mitred corners included.
constexpr int stroke_margin = 4;

// The given alpha is ignored: the fill gets 26 of 255 and the brightened edge 64, so overlapping
// hulls show through one another.
void fill_and_stroke (juce::Graphics& g, const juce::Path& path, juce::Colour colour)
{
    g.setColour (colour.withAlpha (juce::uint8 (0x1a)));
    g.fillPath (path);
    g.setColour (colour.brighter (1.5f).withAlpha (juce::uint8 (0x40)));
    g.strokePath (path, edge_stroke);
}

void stroke (juce::Graphics& g, const juce::Path& path, juce::Colour colour)
{
    g.setColour (colour.withAlpha (juce::uint8 (0x40)));
    g.strokePath (path, edge_stroke);
}
} // namespace

// Drops the cached images whichever way the switch goes, so nothing rendered earlier is reused.
// The label entries themselves stay in the map; just their images and drawn flags are reset.
void SceneEditor::set_paint_caches (bool on)
{
    paint_caches = on;
    release_hull_layers();
    for (auto& [name, text] : label_path_cache)
    {
        text.image = {};
        text.drawn = false;
    }
}

// Needs a setup to have arrived and a view with some area, since an image cannot be made with a
// zero side.
bool SceneEditor::caches_apply() const
{
    return paint_caches && received_setups > 0 && getWidth() > 0 && getHeight() > 0;
}

// Unlike caches_apply, this does not wait for a setup.
bool SceneEditor::label_images_apply() const
{
    return paint_caches && getWidth() > 0 && getHeight() > 0;
}

std::size_t SceneEditor::label_images() const
{
    return static_cast<std::size_t> (std::count_if (label_path_cache.begin(),
                                                    label_path_cache.end(),
                                                    [] (const auto& entry) { return entry.second.image.isValid(); }));
}

// Looks at the data and not at the toggles, so it is true for hulls that are currently switched
// off.
bool SceneEditor::has_hulls() const
{
    return !speakers.triangles.empty() || !speakers.safe_zone.empty() || !subwoofers.triangles.empty() ||
           !subwoofers.safe_zone.empty();
}

// Projects just the parts that are switched on; the rest keep empty paths. The toggle states are
// stored beside the paths so the drawing methods follow the same choice. In each pair, first is
// drawn as the front and second as the back.
SceneEditor::Hull_paths SceneEditor::hull_paths (const Matrix44d& mvp) const
{
    const auto screen = screen_mapping (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    Hull_paths paths;
    paths.speakers = speakers_toggle->getToggleState();
    paths.woofers = subwoofers_toggle->getToggleState();
    paths.speaker_zone_shown = speaker_safe_zone_toggle->getToggleState();
    paths.woofer_zone_shown = subwoofer_safe_zone_toggle->getToggleState();
    if (paths.speakers)
        paths.speaker_hull = triangles_to_paths (mvp, screen, speakers.triangles);
    if (paths.speaker_zone_shown)
        paths.speaker_zone = triangles_to_paths (mvp, screen, speakers.safe_zone);
    if (paths.woofers)
        paths.woofer_hull = triangles_to_paths (mvp, screen, subwoofers.triangles);
    if (paths.woofer_zone_shown)
        paths.woofer_zone = triangles_to_paths (mvp, screen, subwoofers.safe_zone);
    return paths;
}

void SceneEditor::stroke_back_hulls (juce::Graphics& g, const Hull_paths& paths)
{
    if (paths.speakers)
        stroke (g, paths.speaker_hull.second, speaker_colour);
    if (paths.woofers)
        stroke (g, paths.woofer_hull.second, woofer_colour);
    if (paths.speaker_zone_shown)
        stroke (g, paths.speaker_zone.second, speaker_colour.darker (0.4f));
    if (paths.woofer_zone_shown)
        stroke (g, paths.woofer_zone.second, woofer_colour.darker (0.4f));
}

// Paints in exactly the reverse order of stroke_back_hulls, ending with the speaker hull on top.
// The order matters because the colours are translucent.
void SceneEditor::draw_front_hulls (juce::Graphics& g, const Hull_paths& paths)
{
    if (paths.woofer_zone_shown)
        fill_and_stroke (g, paths.woofer_zone.first, woofer_colour.darker (0.4f));
    if (paths.speaker_zone_shown)
        fill_and_stroke (g, paths.speaker_zone.first, speaker_colour.darker (0.4f));
    if (paths.woofers)
        fill_and_stroke (g, paths.woofer_hull.first, woofer_colour);
    if (paths.speakers)
        fill_and_stroke (g, paths.speaker_hull.first, speaker_colour);
}

// Whatever hull_paths or the drawing methods depend on must be part of this key, or a change to it
// would leave old images on screen.
void SceneEditor::update_hull_layers (const Matrix44d& mvp)
{
    Hull_layers_key key;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            key.mvp[static_cast<std::size_t> (column * 4 + row)] = mvp[column][row];
    key.width = getWidth();
    key.height = getHeight();
    key.setup = received_setups;
    key.shown = {speakers_toggle->getToggleState(),
                 subwoofers_toggle->getToggleState(),
                 speaker_safe_zone_toggle->getToggleState(),
                 subwoofer_safe_zone_toggle->getToggleState()};
    // After a release the stored key is empty and equals no key, so the layers are rebuilt.
    if (hull_key == key)
        return;

    release_hull_layers();
    hull_key = key;
    ++hull_builds;
    const auto paths = hull_paths (mvp);

    // Each image covers only what its strokes reach inside the view.
    auto layer = [this] (juce::Rectangle<float> reach, auto&& draw)
    {
        Image_layer made;
        // Rounds outwards, adds the margin and clips to the view. A reach from x = 10.3 to 50.6
        // becomes 10 to 51, then 6 to 55, an image 49 pixels wide.
        const auto area =
            reach.getSmallestIntegerContainer().expanded (stroke_margin).getIntersection (getLocalBounds());
        if (area.isEmpty())
            return made;
        made.origin = area.getPosition();
        // The last argument clears the image, so pixels no stroke touches stay transparent.
        made.image = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (made.image);
        // Shifts view coordinates so that the area's corner lands on pixel (0, 0); draw_layer adds
        // the same origin back.
        g.setOrigin (-made.origin);
        draw (g);
        return made;
    };
    auto reach_of = [] (std::initializer_list<std::pair<bool, const juce::Path*>> shown)
    {
        juce::Rectangle<float> reach;
        // Hidden and empty paths do not count. The first path replaces the default rectangle, so
        // the reach is not stretched to the view's corner.
        for (const auto& [on, path] : shown)
            if (on && !path->isEmpty())
                reach = reach.isEmpty() ? path->getBounds() : reach.getUnion (path->getBounds());
        return reach;
    };
    under_hulls = layer (reach_of ({{paths.speakers, &paths.speaker_hull.second},
                                    {paths.woofers, &paths.woofer_hull.second},
                                    {paths.speaker_zone_shown, &paths.speaker_zone.second},
                                    {paths.woofer_zone_shown, &paths.woofer_zone.second}}),
                         [&] (juce::Graphics& g) { stroke_back_hulls (g, paths); });
    over_hulls = layer (reach_of ({{paths.speakers, &paths.speaker_hull.first},
                                   {paths.woofers, &paths.woofer_hull.first},
                                   {paths.speaker_zone_shown, &paths.speaker_zone.first},
                                   {paths.woofer_zone_shown, &paths.woofer_zone.first}}),
                        [&] (juce::Graphics& g) { draw_front_hulls (g, paths); });
}

void SceneEditor::draw_layer (juce::Graphics& g, const Image_layer& layer)
{
    // A released layer, or one whose area fell outside the view, has no image.
    if (!layer.image.isValid())
        return;
    // Images take the opacity of the colour set last: the layer's own alphas alone count.
    g.setOpacity (1.0f);
    g.drawImageAt (layer.image, layer.origin.x, layer.origin.y);
}

void SceneEditor::release_hull_layers()
{
    // Clearing the images but not the key would let update_hull_layers return early and leave the
    // hulls missing.
    hull_key.reset();
    under_hulls = {};
    over_hulls = {};
}
