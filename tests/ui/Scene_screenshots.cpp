// Shows the SCENE page at 1400 x 900 with four sources over the default setup, one hovered by
// the mouse; then with "dr" typed into its search field; then with the EDIT callout of the
// global transform open. Saves the screen after each as a PNG.
//   scene_screenshots <folder>      (under a private X display: xvfb-run)
#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "UI/Scene/SceneComponent.h"
#include "common/Screenshot_program.h"
#include "common/Temporary_settings.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_math/Matrix44d.h"
#include "orvn_scene_view/Scene_projection.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "zk_utils/Settings_keys.h"

using namespace juce;

namespace
{
// X errors of a display without a window manager are reported and survived, as in the tests.
void place_sources (OrvaneAudioProcessor& processor)
{
    struct Placed
    {
        const char* name;
        double x, y, z, red, green, blue, gain;
    };
    // The slot order matters: a source's index here becomes its channel, and main hovers channel
    // 1, the second row.
    const Placed placed[] = {{"Vocals", -0.5, 0.6, -0.4, 1.0, 0.0, 1.0, 1.0},
                             {"Drums", 0.1, 0.2, 0.1, 0.2, 0.8, 0.9, 1.6},
                             {"Synth", 0.6, 0.8, 0.5, 1.0, 0.6, 0.1, 0.6},
                             {"Drone", -0.6, 0.3, 0.6, 0.5, 1.0, 0.3, 0.8}};
    processor.with_sources (
        [&] (std::vector<zk::orvane::model::Source>& sources)
        {
            // Overwrites slots the processor already has instead of appending, so it must hold at
            // least four sources.
            for (std::size_t k = 0; k < std::size (placed); ++k)
            {
                auto& source = sources[k];
                const auto& p = placed[k];
                source.__set_channel (static_cast<int> (k));
                source.__set_name (p.name);
                source.position.__set_x (p.x);
                source.position.__set_y (p.y);
                source.position.__set_z (p.z);
                source.colour.__set_red (p.red);
                source.colour.__set_green (p.green);
                source.colour.__set_blue (p.blue);
                source.__set_gain (p.gain);
            }
            return 0;
        });
}

// Where a source's dot is in the view.
Point<float> dot_of (SceneEditor& view, OrvaneAudioProcessor& processor, int channel)
{
    // Indexing by channel works because place_sources gives slot k the channel k.
    const auto& p = processor.get_sources()[static_cast<std::size_t> (channel)].position;
    // Joins the source transform to the view's own matrix, so the point follows the global
    // transform from the settings as well as the camera.
    const auto ndc = zk::math::transform_point_abs_w (
        view.get_mvp() * zk::math::widen (processor.get_source_transform()), {p.x, p.y, p.z});
    // The pixel depends on the view's current size, so the page must be laid out before this is
    // called.
    return zk::scene_view::ndc_to_pixel (ndc.x, ndc.y, view.getWidth(), view.getHeight()).toFloat();
}
} // namespace

int main (int argc, char** argv)
{
    const auto chosen = orvn_test::screenshot_folder (argc, argv);
    // Exit code 2 means no usable folder, 1 that an image could not be saved, and 0 that all were.
    if (!chosen)
        return 2;
    const File& folder = *chosen;
    ScopedJuceInitialiser_GUI runtime;
    orvn_test::log_x_errors();
    bool saved = true;
    {
        // Comes before the first access to the user settings and leaves scope after everything
        // that uses them.
        orvn_test::Temporary_settings settings;
        auto& user = *zk::AppProperties::getInstance()->getUserSettings();
        // The camera and transform values are stored before the processor and the page are built,
        // so both find them in place from the start.
        user.setValue (zk::settings_keys::scene_editor_three_dee, true);
        user.setValue (zk::settings_keys::scene_editor_ry, -30.0);
        user.setValue (zk::settings_keys::scene_editor_rx, 20.0);
        user.setValue (zk::settings_keys::scene_editor_zoom, 0.6);
        user.setValue (zk::settings_keys::global_transform, "1;1;1;0;15;0;0;0.25;0");
        OrvnAirLookAndFeel lookAndFeel (Colour (0xff00b2b0));
        // Only the address of a local object is registered, so the default is reset below before
        // that object goes out of scope.
        LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        {
            // The blocks set the order of destruction: first the page, then the processor and this
            // notifier it was given, and last the look and feel.
            zk::Log_alert_notifier alerts;
            auto processor = std::make_shared<OrvaneAudioProcessor>();
            place_sources (*processor);
            {
                SceneComponent page (*processor, alerts);
                page.setSize (1400, 900);
                page.setTopLeftPosition (100, 50);
                page.addToDesktop (0);
                page.setVisible (true);
                page.sceneEditor.set_speaker_setup (zk::orvane::model::get_default_speaker_setup(), {});
                // Lets the message loop run so that the window is up before the hover position is
                // computed and the screen is read.
                orvn_test::pump (300);
                // The event goes straight to the view, so the hover doesn't depend on where the
                // display's real pointer is.
                page.sceneEditor.pointer_moved ({0, dot_of (page.sceneEditor, *processor, 1)});
                // The grab stands left of the && so that it runs even when an earlier image
                // failed; the other way round, one failure would skip the rest.
                saved = orvn_test::grab_screen (folder.getChildFile ("scene-tab.png")) && saved;

                // Keys are handed to the page directly, so the search works without the window
                // having keyboard focus.
                page.keyPressed (KeyPress ('d', {}, 'd'));
                page.keyPressed (KeyPress ('r', {}, 'r'));
                saved = orvn_test::grab_screen (folder.getChildFile ("scene-tab-find-dr.png")) && saved;

                page.buttonClicked (&page.editButton());
                saved = orvn_test::grab_screen (folder.getChildFile ("scene-transform-callout.png")) && saved;
            }
            // Handles messages still queued once the page is gone, while the processor and the
            // look and feel are still alive.
            orvn_test::pump (100);
        }
        LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    if (!saved)
        std::fprintf (stderr, "could not save every image in %s\n", folder.getFullPathName().toRawUTF8());
    return saved ? 0 : 1;
}
