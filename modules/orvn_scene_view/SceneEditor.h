#pragma once

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "Scene_editor_handler.h"
#include "Scene_view_options.h"
#include "Scene_view_settings.h"
#include "orvn_geometry/Processed_speakers.h"
#include "orvn_math/Matrix44d.h"
#include "orvn_ui/Timer_while_showing.h"

// The 3D/2D view of a scene: the handler's sources, the speakers and subwoofers of a setup
// with their hulls and safe zones, the room's axes and a compass on the floor. It polls the
// handler every 16 ms and repaints only when the sources or their transform changed or the
// camera moves.
//
// In editing mode (the SCENE page) sources show and the camera is restored from and written
// to the settings; in preview mode (the speaker setup editor) sources are hidden and nothing
// persists. Message thread only.
class SceneEditor : public juce::Component, public juce::Timer, public juce::Button::Listener
{
public:
    // A double animated linearly over timer ticks.
    struct AnimatedValue
    {
        double value = 0.0;
        double target = 0.0;
        int remaining = 0;
        double step = 0.0;
        int duration = 0;

        // Starts from the current value; a target equal to the current one changes nothing.
        void animate_to (double x)
        {
            if (x == target)
                return;
            if (duration < 1)
            {
                jump (x);
                return;
            }
            target = x;
            remaining = duration;
            step = static_cast<double> (1.0f / static_cast<float> (duration)) * (x - value);
        }

        // The last tick lands exactly on the target.
        void tick()
        {
            if (remaining <= 0)
                return;
            --remaining;
            value = remaining == 0 ? target : value + step;
        }

        void jump (double x)
        {
            value = target = x;
            remaining = 0;
        }
    };

    // The compass drawn on the floor, in its own 1000 x 1000 coordinates.
    struct PolarPlot
    {
        struct DisplayObject
        {
            juce::Path path;
            juce::Colour colour;
            bool stroke = true;
            juce::PathStrokeType stroke_type{1.0f};
            juce::AffineTransform transform;
        };

        PolarPlot();
        // Empty when not drawn: its labels' glyphs cost a font load while the view is built.
        explicit PolarPlot (bool drawn);

        juce::Rectangle<int> bounds{0, 0, 1000, 1000};
        std::vector<DisplayObject> objects;
    };

    static constexpr double min_zoom = 0.25, max_zoom = 1.5;
    static constexpr double min_ry = -90.0, max_ry = 0.0;

    // One pointer event: the pointer's id (0 the mouse, one per touch), where it is in the
    // view, and whether it is a finger.
    struct Pointer
    {
        int id = 0;
        juce::Point<float> position;
        bool touch = false;
    };

    // Settings may be null: then the camera is neither restored nor kept. A sources-only view
    // ignores them.
    explicit SceneEditor (Scene_editor_handler* handler,
                          Scene_view_settings* settings = nullptr,
                          Scene_view_options options = {});
    ~SceneEditor() override;

    // The setup to draw and its reference point. Groups the setup lacks are drawn empty. A
    // sources-only view refuses it.
    void set_speaker_setup (const zk::orvane::model::Speaker_setup& setup, const zk::math::Vec3f& reference_point);

    // True for the SCENE page (sources editable, camera persisted), false for a preview.
    void setAllowSourceEditing (bool allow);

    // Projection x view in room space, without the source transform.
    zk::math::Matrix44d get_mvp() const;

    // The point under pixel (x, y) at normalised depth z, in the space m maps from; nothing
    // when m cannot be inverted or the view has no size.
    std::optional<zk::math::Vec3d> screen_to_world (const zk::math::Matrix44d& m, const zk::math::Vec3d& pixel) const;

    bool source_is_visible (const zk::orvane::model::Source& source) const;

    void set_name_filter (const std::string& filter) { name_filter = filter; }

    // Front-facing (counter-clockwise in device coordinates) and back-facing triangles, each in
    // a path mapped by screen; degenerate triangles are in neither.
    static std::pair<juce::Path, juce::Path>
    triangles_to_paths (const zk::math::Matrix44d& mvp,
                        const juce::AffineTransform& screen,
                        const std::vector<zk::triangulation::Triangle>& triangles);

    // Pointer input: the mouse callbacks below pass their event here, tests their own ids.
    // Only pointers 0..63 reach the handler, and only while sources are editable; the
    // others move the camera. A view without size or disabled takes no presses, moves, drags
    // or zooms; a release still ends what its pointer holds.
    void pointer_moved (const Pointer& pointer);
    void pointer_pressed (const Pointer& pointer);
    void pointer_dragged (const Pointer& pointer);
    void pointer_released (const Pointer& pointer);
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& event, float scale_factor) override;

    // The mean distance of the background touches from their centre, in whole pixels; 0
    // without touches.
    double getTouchDistance() const;
    // How near (pixels) a pointer must come to a source's dot to hit it: 10 points of the
    // display that shows the view, at 96 dpi when there is none.
    double picking_radius() const;
    std::size_t touch_count() const { return touches.size(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Disabled, the view shows its sources grey: what it shows was last heard, not live.
    void enablementChanged() override;
    void buttonClicked (juce::Button* button) override;
    // One frame of the camera's animation and of the sources' poll; run by `ticking`, only
    // while the view is on screen.
    void timerCallback() override;

    // What the view shows, for its owners and tests.
    double get_zoom() const { return zoom; }
    // The camera into the settings (when sources may be edited, the page's own view); the
    // owner saves them.
    void write_settings();
    const AnimatedValue& get_rx() const { return rx; }
    const AnimatedValue& get_ry() const { return ry; }
    const AnimatedValue& get_three_dee() const { return three_dee; }
    bool details_hidden() const { return hide_details; }
    const zk::math::Vec3d& get_drag_plane_normal() const { return drag_plane_normal; }
    const zk::orvane::model::Speaker_setup& shown_setup() const { return speaker_setup; }
    zk::math::Vec3f shown_listener() const { return zk::math::Vec3f (reference_point); }
    int setups_received() const { return received_setups; }
    // The layouts computed for the SPEAKER and SUB groups of the setup shown.
    const zk::orvane::model::Processed_speakers& processed_speakers() const { return speakers; }
    const zk::orvane::model::Processed_speakers& processed_subwoofers() const { return subwoofers; }
    std::size_t cached_labels() const { return label_path_cache.size(); }
    int repaints_requested() const { return repaint_requests; }
    bool sources_only() const { return options.sources_only; }

    // Paint keeps the hulls and safe zones as two images (under and over the markers) and
    // each label as an image in its colour, made again only when what they show changed. Off draws
    // everything afresh each paint, as a reference for the cached drawing.
    void set_paint_caches (bool on);
    bool paint_caches_on() const { return paint_caches; }
    // The hull images are used only by a view with a speaker setup and a size, the label images
    // by any view with a size; a view that never paints holds no images.
    bool caches_apply() const;
    bool label_images_apply() const;
    // How many label images are held now; no more than the labels cached.
    std::size_t label_images() const;
    // How often the hull images were made, and whether any is held now.
    int hull_layer_builds() const { return hull_builds; }
    bool holds_hull_layers() const { return under_hulls.image.isValid() || over_hulls.image.isValid(); }

private:
    struct Vert
    {
        double x = 0.0, y = 0.0;
        double depth = 0.0;
        juce::Colour colour;
        float radius = 0.0f;
        juce::String name;
        float outline = 0.0f;
    };

    // The hulls and safe zones of both groups on screen, with what of them is shown.
    struct Hull_paths
    {
        std::pair<juce::Path, juce::Path> speaker_hull, speaker_zone, woofer_hull, woofer_zone;
        bool speakers = false, woofers = false, speaker_zone_shown = false, woofer_zone_shown = false;
    };

    // What the hull images depend on: the camera and size (through the matrix), the setup
    // and the toggles.
    struct Hull_layers_key
    {
        std::array<double, 16> mvp{};
        int width = 0, height = 0;
        int setup = 0;
        std::array<bool, 4> shown{};

        bool operator== (const Hull_layers_key& other) const = default;
    };

    // An image drawn at origin in the view.
    struct Image_layer
    {
        juce::Image image;
        juce::Point<int> origin;
    };

    // An axis' letter laid out at the size it was last drawn, from (0, 0).
    struct Axis_letter
    {
        float height = 0.0f;
        juce::GlyphArrangement glyphs;
    };

    struct Label
    {
        juce::Path path;
        juce::Image image; // the path filled in colour, made at the first draw from the cache
        juce::Colour colour;
        juce::Point<int> origin;
        bool drawn = false;
    };

    void request_repaint();
    void read_settings();
    void animate_angles (double to_rx, double to_ry);

    // Drawing, in the order paint calls them.
    void paint_frame (juce::Graphics& g, const zk::math::Matrix44d& mvp, float fade);
    double paint_source_box (juce::Graphics& g,
                             const zk::math::Matrix44d& m_src,
                             float fade,
                             std::array<zk::math::Vec3d, 4>& drag_face);
    void paint_hover_aids (juce::Graphics& g,
                           const zk::math::Matrix44d& m_src,
                           const std::array<zk::math::Vec3d, 4>& drag_face,
                           double best,
                           float fade);
    void paint_compass (juce::Graphics& g, const zk::math::Matrix44d& m_src, float fade);
    void paint_triangulation (juce::Graphics& g, const zk::math::Matrix44d& mvp);
    bool has_hulls() const;
    Hull_paths hull_paths (const zk::math::Matrix44d& mvp) const;
    static void stroke_back_hulls (juce::Graphics& g, const Hull_paths& paths);
    static void draw_front_hulls (juce::Graphics& g, const Hull_paths& paths);
    void update_hull_layers (const zk::math::Matrix44d& mvp);
    void release_hull_layers();
    static void draw_layer (juce::Graphics& g, const Image_layer& layer);
    void paint_legend (juce::Graphics& g);

    // Pointer handling.
    bool takes_pointers() const;
    bool runs_handler_steps (int id) const;
    std::optional<juce::Point<double>> screen_position (const zk::orvane::model::Source& source) const;
    void drag_step (const Pointer& pointer);
    // Where the dragged source at s goes for the pointer at q (pixels, drag offset removed);
    // nothing when the view cannot map q into the scene.
    std::optional<zk::math::Vec3d> drag_target (const zk::math::Vec3d& s, juce::Point<double> q) const;
    void pinch();
    void orbit (const Pointer& pointer);

    void collect_speaker_markers (std::vector<Vert>& markers, const zk::math::Matrix44d& mvp) const;
    void collect_source_markers (juce::Graphics& g, std::vector<Vert>& markers, const zk::math::Matrix44d& mvp) const;
    void paint_height_disc (juce::Graphics& g,
                            const Vert& marker,
                            const zk::orvane::model::Source& source,
                            const zk::math::Matrix44d& m_src,
                            const zk::math::Matrix44d& m_src_inverse) const;
    // screen_to_world with the matrix inverted already.
    std::optional<zk::math::Vec3d> unproject (const zk::math::Matrix44d& inverse, const zk::math::Vec3d& pixel) const;
    void paint_marker (juce::Graphics& g, const Vert& marker) const;
    Label& label (const juce::String& name) const;
    void paint_label (juce::Graphics& g, const juce::String& name, juce::Colour colour, juce::Point<int> at) const;

    zk::orvane::model::Processed_speakers speakers;
    zk::orvane::model::Processed_speakers subwoofers;
    double zoom = 1.0;
    Scene_editor_handler* handler;
    Scene_view_settings* settings;
    Scene_view_options options;
    AnimatedValue rx;
    AnimatedValue ry;
    AnimatedValue three_dee;
    bool hide_details = true;
    zk::orvane::model::Speaker_setup speaker_setup;
    zk::math::Vec3d reference_point{};
    std::vector<zk::orvane::model::Source> sources;
    std::vector<zk::orvane::model::Source> previous_sources;
    zk::math::Matrix44d source_transform{1.0};
    zk::math::Matrix44d previous_source_transform{1.0};
    PolarPlot polar_plot;
    bool allow_source_editing = true;
    zk::math::Vec3d drag_plane_normal{};
    std::string name_filter;
    juce::Point<double> drag_offset;
    double pinch_start_zoom = 1.0;
    double pinch_start_distance = 0.0;
    // Background touches and every pointer's last position, by pointer id.
    std::map<int, juce::Point<int>> touches;
    std::map<int, juce::Point<int>> last_positions;
    // Glyph outlines of the marker labels, by text; emptied when it grows past 1024.
    mutable std::map<juce::String, Label> label_path_cache;
    std::array<Axis_letter, 3> axis_letters;
    bool paint_caches = true;
    std::optional<Hull_layers_key> hull_key;
    Image_layer under_hulls, over_hulls;
    int hull_builds = 0;
    int received_setups = 0;
    int repaint_requests = 0;

    std::unique_ptr<juce::ToggleButton> speakers_toggle;
    std::unique_ptr<juce::ToggleButton> subwoofers_toggle;
    std::unique_ptr<juce::ToggleButton> speaker_safe_zone_toggle;
    std::unique_ptr<juce::ToggleButton> subwoofer_safe_zone_toggle;
    std::unique_ptr<juce::TextButton> info_button;
    std::unique_ptr<juce::TextButton> right_button, front_button, three_dee_button, back_button, top_button,
        left_button;
    std::unique_ptr<juce::ToggleButton> sources_toggle;
    std::unique_ptr<juce::TextButton> auto_z_button;
    std::unique_ptr<juce::Component> info_area;
    Timer_while_showing ticking{*this, [this] { timerCallback(); }, 16};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneEditor)
};
