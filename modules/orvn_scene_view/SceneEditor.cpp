/*
 * Builds the scene view's controls, moves its camera and fetches the sources it shows. A click on
 * a view button sets animation targets for the angles or for the 2D/3D blend; each timer tick
 * moves the values one step, copies the handler's sources and asks for a repaint when something
 * changed. get_mvp turns angles, blend, zoom and source transform into one matrix, and
 * screen_to_world goes the other way, from a pixel into the scene. The camera is read from the
 * settings when editing is switched on and written back by the destructor.
 */
#include "SceneEditor.h"

#include <algorithm>
#include <cmath>

#include "orvn_geometry/Speaker_post_processing.h"
#include "orvn_math/Camera_matrices.h"
#include "zk_utils/Settings_keys.h"

namespace model = zk::orvane::model;
using zk::math::Matrix44d;
using zk::math::Vec3d;

namespace
{
// At the view's 16 ms tick this makes a camera move last about half a second.
constexpr int animation_ticks = 30;
constexpr double min_zoom = SceneEditor::min_zoom, max_zoom = SceneEditor::max_zoom;
constexpr double min_ry = SceneEditor::min_ry, max_ry = SceneEditor::max_ry;

// What the file holds may be anything: keep the camera where it can see the scene.
double stored_zoom (double stored)
{
    // NaN has to be caught first, since std::clamp would hand it back unchanged. A stored 9.0
    // becomes 1.5.
    return std::isfinite (stored) ? std::clamp (stored, min_zoom, max_zoom) : max_zoom;
}

double stored_rx (double stored)
{
    // fmod keeps the sign: -450 becomes -90 and 725 becomes 5.
    return std::isfinite (stored) ? std::fmod (stored, 360.0) : 0.0;
}

double stored_ry (double stored)
{
    return std::isfinite (stored) ? std::clamp (stored, min_ry, max_ry) : min_ry;
}

// The angle on the shorter way from value to preset: the result differs from preset by a
// whole turn at most.
double nearest_turn (double value, double preset)
{
    // At most one turn is added or taken off. From 90 to the FRONT preset of -180 the delta is
    // -270, which becomes 90, so the camera ends at 180. A delta of exactly 180 either way is left
    // alone.
    double delta = preset - value;
    if (delta > 180.0)
        delta -= 360.0;
    if (delta < -180.0)
        delta += 360.0;
    return value + delta;
}

template <typename Button> std::unique_ptr<Button> make_button (const char* text)
{
    auto button = std::make_unique<Button> (juce::translate (text));
    if constexpr (std::is_same_v<Button, juce::ToggleButton>)
        button->setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    return button;
}

const std::vector<model::Speaker>& group_speakers (const model::Speaker_setup& setup, std::size_t group)
{
    // Static, because a reference to it is returned and must stay valid after the call.
    static const std::vector<model::Speaker> none;
    return group < setup.groups.size() ? setup.groups[group].speakers : none;
}
} // namespace

// The order of steps matters: the buttons must exist before setSize, which calls resized to place
// them, and listeners must be attached before the synchronous toggles further down, which run
// buttonClicked. A sources-only view drops the settings pointer, so it reads fallbacks and writes
// nothing.
SceneEditor::SceneEditor (Scene_editor_handler* handler_, Scene_view_settings* settings_, Scene_view_options options_)
    : handler (handler_), settings (options_.sources_only ? nullptr : settings_), options (options_),
      polar_plot (!options_.sources_only)
{
    jassert (handler != nullptr);

    speakers_toggle = make_button<juce::ToggleButton> ("SPEAKERS");
    speakers_toggle->setToggleState (true, juce::dontSendNotification);
    subwoofers_toggle = make_button<juce::ToggleButton> ("SUBWOOFERS");
    subwoofers_toggle->setToggleState (true, juce::dontSendNotification);
    speaker_safe_zone_toggle = make_button<juce::ToggleButton> ("SPEAKER SAFE ZONE");
    subwoofer_safe_zone_toggle = make_button<juce::ToggleButton> ("SUBWOOFER SAFE ZONE");
    info_button = make_button<juce::TextButton> ("i");
    right_button = make_button<juce::TextButton> ("RIGHT");
    front_button = make_button<juce::TextButton> ("FRONT");
    three_dee_button = make_button<juce::TextButton> ("3D");
    back_button = make_button<juce::TextButton> ("BACK");
    top_button = make_button<juce::TextButton> ("TOP");
    left_button = make_button<juce::TextButton> ("LEFT");
    sources_toggle = make_button<juce::ToggleButton> ("SOURCES");
    sources_toggle->setToggleState (true, juce::dontSendNotification);
    auto_z_button = make_button<juce::TextButton> ("AUTO Z");
    info_area = std::make_unique<juce::Component>();
    // The legend's area is drawn by the view; pointers there reach the view.
    info_area->setInterceptsMouseClicks (false, false);

    for (juce::Button* button : {static_cast<juce::Button*> (speakers_toggle.get()),
                                 static_cast<juce::Button*> (subwoofers_toggle.get()),
                                 static_cast<juce::Button*> (speaker_safe_zone_toggle.get()),
                                 static_cast<juce::Button*> (subwoofer_safe_zone_toggle.get()),
                                 static_cast<juce::Button*> (info_button.get()),
                                 static_cast<juce::Button*> (right_button.get()),
                                 static_cast<juce::Button*> (front_button.get()),
                                 static_cast<juce::Button*> (three_dee_button.get()),
                                 static_cast<juce::Button*> (back_button.get()),
                                 static_cast<juce::Button*> (top_button.get()),
                                 static_cast<juce::Button*> (left_button.get()),
                                 static_cast<juce::Button*> (sources_toggle.get()),
                                 static_cast<juce::Button*> (auto_z_button.get())})
    {
        addAndMakeVisible (button);
        if (button != auto_z_button.get())
            button->addListener (this);
    }
    addAndMakeVisible (info_area.get());

    sources_toggle->setBounds (50, 50, 112, 25);
    speakers_toggle->setBounds (50, 75, 112, 25);
    subwoofers_toggle->setBounds (50, 100, 112, 25);
    speaker_safe_zone_toggle->setBounds (50, 125, 185, 25);
    subwoofer_safe_zone_toggle->setBounds (50, 150, 185, 25);
    info_area->setBounds (50, 175, 200, 255);

    setSize (600, 600);

    // With a duration below 1 animate_to would jump, so this is set before anything can be
    // animated.
    rx.duration = ry.duration = three_dee.duration = animation_ticks;
    three_dee.jump (1.0);
    rx.jump (0.0);
    ry.jump (-15.0);

    three_dee_button->setClickingTogglesState (true);
    // The click sets the button's text but starts no animation, since three_dee already has 1.0 as
    // its target.
    three_dee_button->setToggleState (true, juce::sendNotificationSync);

    setOpaque (true);

    info_button->setClickingTogglesState (true);
    // Setting a button to the state it already has sends nothing, so it goes on first. The second
    // call then reaches buttonClicked with the state off, which sets hide_details and hides both
    // safe zone toggles.
    info_button->setToggleState (true, juce::sendNotificationSync);
    info_button->setToggleState (false, juce::sendNotificationSync);

    sources_toggle->setVisible (handler != nullptr);
    auto_z_button->setClickingTogglesState (true);

    // Without a speaker setup only the camera buttons mean anything.
    if (options.sources_only)
        for (juce::Component* control : {static_cast<juce::Component*> (sources_toggle.get()),
                                         static_cast<juce::Component*> (speakers_toggle.get()),
                                         static_cast<juce::Component*> (subwoofers_toggle.get()),
                                         static_cast<juce::Component*> (speaker_safe_zone_toggle.get()),
                                         static_cast<juce::Component*> (subwoofer_safe_zone_toggle.get()),
                                         static_cast<juce::Component*> (info_button.get())})
            control->setVisible (false);
}

SceneEditor::~SceneEditor()
{
    // The flag starts true, so a view for which setAllowSourceEditing was never called writes too.
    // The settings object must outlive the view.
    if (allow_source_editing)
        write_settings();
}

void SceneEditor::set_speaker_setup (const model::Speaker_setup& setup, const zk::math::Vec3f& new_reference_point)
{
    if (options.sources_only)
    {
        jassertfalse;
        return;
    }
    // A setup short of its groups (an old file, a peer) is drawn with those groups empty.
    const bool triangulate = setup.render_method != model::Render_method::HRTF_INTERNAL_BCAP;
    // Group 0 holds the speakers and group 1 the subwoofers.
    speakers = model::post_process_speakers (group_speakers (setup, 0), triangulate);
    subwoofers = model::post_process_speakers (group_speakers (setup, 1), triangulate);
    speaker_setup = setup;
    reference_point = Vec3d (new_reference_point);
    ++received_setups;
    const juce::MessageManagerLock lock;
    request_repaint();
}

// Turning editing off saves nothing: the camera stays where it is, and the destructor no longer
// writes it.
void SceneEditor::setAllowSourceEditing (bool allow)
{
    // Editing starts with the sources alone, a preview with the layout alone.
    sources_toggle->setToggleState (allow, juce::dontSendNotification);
    speakers_toggle->setToggleState (!allow, juce::dontSendNotification);
    subwoofers_toggle->setToggleState (!allow, juce::dontSendNotification);
    allow_source_editing = allow;
    if (allow)
        read_settings();
}

// Without settings the fallbacks give a flat plan seen from above: ry -90, 2D, zoom 1.5, with AUTO
// Z on.
void SceneEditor::read_settings()
{
    namespace keys = zk::settings_keys;
    auto get_double = [this] (const char* key, double fallback)
    { return settings != nullptr ? settings->get_double (key, fallback) : fallback; };
    auto get_bool = [this] (const char* key, bool fallback)
    { return settings != nullptr ? settings->get_bool (key, fallback) : fallback; };

    zoom = stored_zoom (get_double (keys::scene_editor_zoom, max_zoom));
    rx.jump (stored_rx (get_double (keys::scene_editor_rx, 0.0)));
    ry.jump (stored_ry (get_double (keys::scene_editor_ry, min_ry)));
    auto_z_button->setToggleState (get_bool (keys::scene_editor_auto_z, true), juce::dontSendNotification);
    three_dee_button->setToggleState (get_bool (keys::scene_editor_three_dee, false), juce::sendNotificationSync);
    // Must follow the toggle: if that changed the state, buttonClicked has just started a 30 tick
    // animation. The jump ends it, so the restored view appears at once in its final mode.
    three_dee.jump (three_dee_button->getToggleState() ? 1.0 : 0.0);
}

void SceneEditor::write_settings()
{
    if (settings == nullptr)
        return;
    namespace keys = zk::settings_keys;
    settings->set_bool (keys::scene_editor_auto_z, auto_z_button->getToggleState());
    // The angles are saved as they stand, even midway through an animation. rx may lie beyond a
    // full turn; stored_rx folds it when it is read back.
    settings->set_double (keys::scene_editor_rx, rx.value);
    settings->set_double (keys::scene_editor_ry, ry.value);
    settings->set_bool (keys::scene_editor_three_dee, three_dee_button->getToggleState());
    settings->set_double (keys::scene_editor_zoom, zoom);
}

void SceneEditor::enablementChanged()
{
    request_repaint();
}

void SceneEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    info_button->setBounds (50, h - 100, 50, 50);
    // The camera buttons and AUTO Z are 60 pixel squares, 65 pixels apart, measured from the right
    // edge: at a width of 600 the columns start at 360, 425 and 490. The toggles on the left keep
    // the bounds given in the constructor.
    front_button->setBounds (w - 175, 50, 60, 60);
    left_button->setBounds (w - 240, 115, 60, 60);
    top_button->setBounds (w - 175, 115, 60, 60);
    right_button->setBounds (w - 110, 115, 60, 60);
    three_dee_button->setBounds (w - 240, 180, 60, 60);
    back_button->setBounds (w - 175, 180, 60, 60);
    auto_z_button->setBounds (w - 110, 180, 60, 60);
}

void SceneEditor::animate_angles (double to_rx, double to_ry)
{
    rx.animate_to (nearest_turn (rx.value, to_rx));
    ry.animate_to (nearest_turn (ry.value, to_ry));
}

// Presets are pairs of rx and ry in degrees. A toggle without a branch, such as SOURCES, which
// source_is_visible reads, needs only the repaint at the end.
void SceneEditor::buttonClicked (juce::Button* button)
{
    if (button == info_button.get())
    {
        hide_details = !info_button->getToggleState();
        speaker_safe_zone_toggle->setVisible (!hide_details);
        subwoofer_safe_zone_toggle->setVisible (!hide_details);
    }
    else if (button == right_button.get())
        animate_angles (-90.0, 0.0);
    else if (button == left_button.get())
        animate_angles (90.0, 0.0);
    else if (button == front_button.get())
        animate_angles (-180.0, 0.0);
    else if (button == back_button.get())
        animate_angles (0.0, 0.0);
    else if (button == top_button.get())
        animate_angles (0.0, -90.0);
    else if (button == three_dee_button.get())
    {
        // JUCE flips the toggle before it reports the click, so this is the new state and the text
        // names the mode being entered.
        const bool on = three_dee_button->getToggleState();
        three_dee.animate_to (on ? 1.0 : 0.0);
        three_dee_button->setButtonText (juce::translate (on ? "3D" : "2D"));
    }
    request_repaint();
}

void SceneEditor::timerCallback()
{
    // Tested before the ticks so that the last step counts: with one tick remaining, tick brings
    // it to 0, and a test placed after it would leave the final position undrawn.
    if (rx.remaining > 0 || ry.remaining > 0 || three_dee.remaining > 0)
        request_repaint();
    rx.tick();
    ry.tick();
    three_dee.tick();
    // The remote's page, hidden in its window, copies nothing: its sources are fetched only
    // while it shows. Off screen (an image being drawn) it copies as ever.
    if (handler == nullptr || (options.sources_only && getPeer() != nullptr && !isShowing()))
        return;

    sources.clear();
    source_transform = zk::math::widen (handler->get_source_transform());
    handler->read_locked_call (
        [this]
        {
            handler->for_each_source (
                [this] (const model::Source& source)
                {
                    sources.push_back (source);
                    return true;
                });
        });
    // An unchanged scene ends the frame here, so an idle view costs a copy and a comparison but no
    // drawing.
    if (sources == previous_sources && zk::math::same_elements (source_transform, previous_source_transform))
        return;
    request_repaint();
    previous_sources = sources;
    previous_source_transform = source_transform;
}

void SceneEditor::request_repaint()
{
    // Repaints asked for through this method are counted; a direct call to repaint would be missed
    // by repaints_requested.
    ++repaint_requests;
    repaint();
}

bool SceneEditor::source_is_visible (const model::Source& source) const
{
    // The match ignores case and may lie anywhere in the name; an empty filter lets every name
    // through.
    return sources_toggle->getToggleState() &&
           juce::String (source.name).containsIgnoreCase (juce::String (name_filter));
}

Matrix44d SceneEditor::get_mvp() const
{
    // 80 degrees in 3D and 0.1 in 2D, where the rays are so nearly parallel that perspective all
    // but vanishes. Values between occur while the button's animation runs.
    const double fov = three_dee.value * 79.9 + 0.1;
    // Opposite corners of the source box in room space. They only frame the camera: the matrix
    // returned does not contain the source transform.
    const Vec3d a = zk::math::transform_point_abs_w (source_transform, Vec3d (-1.0, 0.0, -1.0));
    const Vec3d b = zk::math::transform_point_abs_w (source_transform, Vec3d (1.0, 1.0, 1.0));
    // The camera backs off as the field of view narrows, which keeps the box at roughly the same
    // size on screen. The tangent is of a quarter of fov, converted to radians. For a box of
    // height 1 at zoom 1 the distance is about 2.2 in 3D and about 1833 in 2D; a larger zoom
    // brings the camera closer.
    const double distance = std::abs (a.y - b.y) * 0.8 / zoom / std::tan (fov * M_PI / 720.0);
    const Vec3d centre = (a + b) / 2.0;
    // A view before its first layout has no shape; any finite one keeps the matrix usable.
    const double aspect = getHeight() > 0 && getWidth() > 0 ? static_cast<double> (getWidth()) / getHeight() : 1.0;

    // The far plane moves with the camera, or the distant 2D camera would have the whole scene
    // clipped.
    const Matrix44d projection = zk::math::perspective (fov, aspect, 0.1, 100.0 + distance);
    // Read from right to left: the box's centre goes to the origin, is turned by rx about the
    // vertical axis, tilted by -ry, then pushed away from the camera. Another order would make the
    // view swing around some point other than the centre.
    const Matrix44d view = zk::math::translation (Vec3d (0.0, 0.0, -distance)) * zk::math::rotation_x (-ry.value) *
                           zk::math::rotation_y (rx.value) * zk::math::translation (-centre);
    return projection * view;
}

std::optional<Vec3d> SceneEditor::screen_to_world (const Matrix44d& m, const Vec3d& pixel) const
{
    const double w = getWidth(), h = getHeight();
    if (w <= 0.0 || h <= 0.0)
        return std::nullopt;
    const auto inverse = zk::math::invert (m);
    if (!inverse)
        return std::nullopt;
    return unproject (*inverse, pixel);
}

std::optional<Vec3d> SceneEditor::unproject (const Matrix44d& inverse, const Vec3d& pixel) const
{
    const double w = getWidth(), h = getHeight();
    if (w <= 0.0 || h <= 0.0)
        return std::nullopt;
    // Pixels become -1 to 1 with y flipped, since pixel rows count downwards: in a 600 x 600 view,
    // (450, 150) maps to (0.5, 0.5). The depth in pixel.z is passed on as it is.
    const Vec3d ndc ((pixel.x - w / 2.0) / (w / 2.0), -(pixel.y - h / 2.0) / (h / 2.0), pixel.z);
    const Vec3d world = zk::math::transform_point_abs_w (inverse, ndc);
    if (!zk::math::all_finite (world))
        return std::nullopt;
    return world;
}
