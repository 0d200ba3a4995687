// Shows the SPEAKERS page at 1400 x 900 with a valid setup and the pointer over a row, then with
// an invalid one, then with the HRTF settings open, and saves the screen after each as a PNG.
//   setup_screenshots <folder>      (under a private X display: xvfb-run)
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/Screenshot_program.h"
#include "common/Temporary_settings.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "setup/Setup_fakes.h"

// Last: its macros (KeyPress among them) would break the headers above.
using namespace juce;
using namespace setup_test;

namespace
{
struct Logged_alerts : zk::Alert_notifier
{
    void show_warning (const String& title, const String& message) override
    {
        std::fprintf (stderr, "%s: %s\n", title.toRawUTF8(), message.toRawUTF8());
    }
};

struct Shown_application : Application_services
{
    explicit Shown_application (Recording_renderer& renderer) : renderer (renderer) {}
    void saveApplicationState() override {}
    zk::Alert_notifier& alerts() override { return log; }
    void setSpeakerSetup (const model::Speaker_setup& setup) override { renderer.applied = setup; }
    Recording_renderer& renderer;
    Logged_alerts log;
};

bool grab_screen (const File& file)
{
    return orvn_test::grab_screen (file, 700);
}

void point_at_row (SetupComponent& page, int row)
{
    auto& table = page.getSpeakerTable();
    Desktop::setMousePosition (table.localPointToGlobal (table.getRowPosition (row, true).getCentre()));
    orvn_test::pump (100);
    page.getOverlay().repaint();
}
} // namespace

int main (int argc, char** argv)
{
    const auto chosen = orvn_test::screenshot_folder (argc, argv);
    if (!chosen)
        return 2;
    const File& folder = *chosen;
    ScopedJuceInitialiser_GUI runtime;
    orvn_test::log_x_errors();
    orvn_test::Temporary_settings settings;
    bool saved = true;
    {
        OrvnAirLookAndFeel lookAndFeel (Colour (0xffb2c217));
        LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        {
            Recording_renderer renderer;
            Shown_application application (renderer);
            SetupComponent page (application, renderer);
            page.setSize (1400, 900);
            page.setTopLeftPosition (100, 50);
            page.addToDesktop (0);
            page.setVisible (true);

            auto valid = four_speakers();
            valid.groups[1].speakers = {speaker ("Sub", 4, 0.0, 0.0, -0.5)};
            page.setSpeakerSetup (valid);
            point_at_row (page, 1);
            saved = grab_screen (folder.getChildFile ("speakers-tab-valid.png")) && saved;

            page.getAddSpeakerButton().triggerClick();
            orvn_test::pump (100);
            page.getAddSpeakerButton().triggerClick();
            orvn_test::pump (100);
            point_at_row (page, 5);
            saved = grab_screen (folder.getChildFile ("speakers-tab-invalid.png")) && saved;

            // Two speakers and a subwoofer with HRTF stored, then an edit: they play on the
            // loudspeakers, which the box and the cog say; the choice waits for two outputs.
            auto two_and_a_sub = setup_of ({speaker ("L", 0, -1.0, 0.0, -1.0), speaker ("R", 1, 1.0, 0.0, -1.0)},
                                           {speaker ("Sub", 2, 0.0, 0.0, -0.5)});
            two_and_a_sub.render_method = model::Render_method::HRTF;
            page.setSpeakerSetup (two_and_a_sub);
            page.getRenderModeBox().setSelectedId (2, sendNotificationSync);
            page.getTableModel().rows[0].name = "Left";
            page.speakersChanged (nullptr);
            orvn_test::pump (100);
            saved = grab_screen (folder.getChildFile ("speakers-tab-two-and-a-sub.png")) && saved;

            // Headphones: the callout over the renderer's virtual speakers.
            auto headphones = model::get_default_speaker_setup();
            renderer.display = setup_of ({speaker ("HRTF 1", 0, -2.0, 0.0, 0.0),
                                          speaker ("HRTF 2", 1, 0.0, 0.0, -2.0),
                                          speaker ("HRTF 3", 0, 2.0, 0.0, 0.0),
                                          speaker ("HRTF 4", 1, 0.0, 0.0, 2.0),
                                          speaker ("HRTF 5", 0, 0.0, 2.0, 0.0)});
            page.setSpeakerSetup (headphones);
            page.getRenderModeBox().setSelectedId (2, sendNotificationSync);
            page.getHrtfSettingsButton().triggerClick();
            saved = grab_screen (folder.getChildFile ("speakers-tab-hrtf-callout.png")) && saved;
            if (auto* box = page.getHrtfCallOut())
                box->dismiss();
            orvn_test::pump (200);
        }
        LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    if (!saved)
        std::fprintf (stderr, "could not save every image in %s\n", folder.getFullPathName().toRawUTF8());
    return saved ? 0 : 1;
}
