// Shows the PRESETS page with a few presets in a 1400 x 900 window area (the page takes
// 1350 x 900 of it, as in the main window), then opens the name prompt and asks to overwrite,
// saving the screen after each step.
//   presets_screenshot <page.png> <prompt.png>     (on an X display, e.g. scripts/run-on-xvfb.sh)
#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/PresetsWithManagementComponent.h"
#include "UI/Scene/PresetNamePrompt.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "ui/Preset_list_peer.h"
#include "zk_utils/Settings_codec.h"

using namespace juce;

namespace
{
// Saving does nothing, so the tool can open the save prompt without a live state to store.
struct Quiet_application : Application_services
{
    void saveApplicationState() override {}
    zk::Alert_notifier& alerts() override { return log; }
    zk::Log_alert_notifier log;
};

// Refuses to relaunch and ignores quit, so the tool keeps running until its pictures are taken.
struct No_relaunch : Relauncher
{
    bool relaunch (const std::vector<std::string>&) override { return false; }
    void quit() override {}
};

// Fills the 50 pixel strip beside the page, 1400 - 1350, with a plain dark colour.
class Host : public Component
{
public:
    void paint (Graphics& g) override { g.fillAll (Colour (0xff252525)); }
};

// Timers, painting and posted clicks run only while the message loop does, so each wait has to go
// through here rather than sleep.
void pump (int milliseconds)
{
    MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Captures the top left 1400 x 900 of the whole screen with ImageMagick's import, so the window
// must sit at 0,0. Failing to start, running past 20 seconds and a non-zero exit code all count as
// failure.
bool grab (const File& out)
{
    ChildProcess import;
    const bool grabbed =
        import.start (StringArray{"import", "-window", "root", "-crop", "1400x900+0+0", out.getFullPathName()}) &&
        import.waitForProcessToFinish (20000) && import.getExitCode() == 0;
    if (!grabbed)
        std::fprintf (stderr, "could not save the screen to %s\n", out.getFullPathName().toRawUTF8());
    return grabbed;
}
} // namespace

// Returns 2 for wrong arguments, 1 if a picture or the overwrite question failed, otherwise 0.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <page.png> <prompt.png>\n", argv[0]);
        return 2;
    }
    // A relative argument is resolved against the working directory; an absolute one is taken as
    // it is.
    const auto pageOut = File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto promptOut = File::getCurrentWorkingDirectory().getChildFile (argv[2]);

    ScopedJuceInitialiser_GUI runtime;
    TemporaryFile root;
    root.getFile().createDirectory();
    // Both roots are redirected before settings_folder() is first asked for, which keeps the run
    // out of the user's own settings.
    zk::AppProperties::user_root = root.getFile();
    zk::AppProperties::system_root = root.getFile().getChildFile ("system");
    const auto presets = zk::AppProperties::settings_folder().getChildFile ("Presets");
    presets.createDirectory();
    StringPairArray pairs;
    pairs.set ("presetName", "Live");
    // All files hold the same pairs, as only their names matter here; the long one shows how a
    // button copes with its text.
    for (const char* name : {"DEFAULT",
                             "Live",
                             "Rehearsal",
                             "Soundcheck",
                             "Show A",
                             "Festival main stage with delay towers and front fills",
                             "Binaural"})
    {
        const auto bytes = zk::encode_settings (pairs);
        presets.getChildFile (String (name) + ".ORVNSettings").replaceWithData (bytes.getData(), bytes.getSize());
    }
    zk::AppProperties::getInstance()->getUserSettings()->setValue ("presetName", "Live");

    bool ok = true;
    {
        // Declared outside the scope of the components, so both looks outlive everything drawn
        // with them.
        OrvnAirLookAndFeel defaultLookAndFeel (Colour (0xff4c7aa8));
        LookAndFeel::setDefaultLookAndFeel (&defaultLookAndFeel);
        OrvnAirLookAndFeel pageLookAndFeel (Colour (0xff2bc27c));
        {
            Processor_environment environment;
            environment.relauncher = std::make_shared<No_relaunch>();
            auto processor = std::make_shared<OrvaneAudioProcessor> (std::move (environment));
            orvn_test::Preset_list_peer peer (presets);
            orvn::ORVNOSCClient client (peer.port());
            client.connect ("127.0.0.1", 0);
            Quiet_application application;
            {
                // Declared before the page, so the page is destroyed first and leaves a parent
                // that still exists.
                Host host;
                PresetsWithManagementComponent page (application, *processor, client);
                page.setLookAndFeel (&pageLookAndFeel);
                host.addAndMakeVisible (page);
                host.setBounds (0, 0, 1400, 900);
                page.setBounds (0, 0, 1350, 900);
                // No style flags means no title bar, so the content starts at the corner where
                // grab() crops.
                host.addToDesktop (0);
                host.setVisible (true);
                pump (1500);
                // grab() stands on the left of && so that the picture is taken even after an
                // earlier failure.
                ok = grab (pageOut) && ok;

                page.presetManager->buttonClicked (page.presetManager->saveButton.get());
                pump (300);
                // Null if the prompt did not open, which counts as a failure but still leads to
                // the second picture.
                if (auto* box = page.presetManager->promptCallout.getComponent())
                {
                    auto* prompt = dynamic_cast<PresetNamePrompt*> (box->getChildComponent (0));
                    // No name is typed first, so the question expected below must come from the
                    // name the prompt already holds.
                    prompt->saveButton->triggerClick();
                    pump (800);
                    ok = prompt->saveButton->getButtonText() == "OVERWRITE ?" && ok;
                }
                else
                {
                    ok = false;
                }
                ok = grab (promptOut) && ok;
                page.setLookAndFeel (nullptr);
            }
            // Delivers messages left over from the closed page while the processor and client
            // still exist.
            pump (100);
            processor->server.reset();
        }
        LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    // The store is closed before its folder is removed, so it cannot write there afterwards.
    zk::AppProperties::deleteInstance();
    root.getFile().deleteRecursively();
    return ok ? 0 : 1;
}
