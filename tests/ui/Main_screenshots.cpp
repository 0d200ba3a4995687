// Draws the main window's content (the main component in the window's scaling wrapper) over a
// processor with default settings, once per tab and once with the help overlay, at the default
// window size (1050 x 850) and on a full-HD screen (1920 x 1080), and saves each as a PNG named
// after the window size. The SCENE page shows three sources over the default setup, its
// speakers switched on.
//   main_screenshots <folder>      (needs no display)
#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "UI/MainComponent.h"
#include "UI/ScalingWrapper.h"
#include "UI/Scene/SceneComponent.h"
#include "common/Screenshot_program.h"
#include "common/Temporary_settings.h"
#include "zk_utils/Alert_notifier.h"

using namespace juce;

namespace
{
struct Quiet_application : Application_services
{
    zk::Log_alert_notifier log;
    void saveApplicationState() override {}
    zk::Alert_notifier& alerts() override { return log; }
};

bool save (Component& component, const File& file)
{
    auto const image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    file.deleteFile();
    FileOutputStream out (file);
    PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// Three sources as plug-ins would place them: left front, centre, right back, each in a colour
// of its own and one louder than the others.
void place_sources (OrvaneAudioProcessor& processor)
{
    struct Placed
    {
        const char* name;
        double x, y, z, red, green, blue, gain;
    };
    const Placed placed[] = {{"Vocals", -0.5, 0.6, -0.4, 1.0, 0.0, 1.0, 1.0},
                             {"Drums", 0.1, 0.2, 0.1, 0.2, 0.8, 0.9, 1.6},
                             {"Synth", 0.6, 0.8, 0.5, 1.0, 0.6, 0.1, 0.6}};
    processor.with_sources (
        [&] (std::vector<zk::orvane::model::Source>& sources)
        {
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

void show_speakers (SceneEditor& view)
{
    for (auto* child : view.getChildren())
        if (auto* toggle = dynamic_cast<ToggleButton*> (child);
            toggle != nullptr && toggle->getButtonText() == "SPEAKERS")
            toggle->setToggleState (true, sendNotificationSync);
}
} // namespace

int main (int argc, char** argv)
{
    const auto chosen = orvn_test::screenshot_folder (argc, argv);
    if (!chosen)
        return 2;
    const File& folder = *chosen;

    ScopedJuceInitialiser_GUI runtime;
    orvn_test::Temporary_settings settings;
    bool saved = true;
    {
        OrvnAirLookAndFeel lookAndFeel (Colour (0xff4c7aa8));
        LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        {
            auto processor = std::make_shared<OrvaneAudioProcessor>();
            Quiet_application application;
            // The window's content: its 50-pixel title bar is not part of it.
            const std::pair<const char*, Rectangle<int>> windows[] = {{"1050x850", {1050, 800}},
                                                                      {"1920x1080", {1920, 1030}}};
            for (const auto& [window, content] : windows)
            {
                ScalingWrapper wrapper (std::make_unique<MainComponent> (application, *processor));
                wrapper.setSize (content.getWidth(), content.getHeight());
                auto& main = static_cast<MainComponent&> (wrapper.getMainComponent());
                place_sources (*processor);
                main.notifysetupChanged();
                orvn_test::pump (1200);
                if (auto* scene = main.findPage<SceneComponent>())
                    show_speakers (scene->sceneEditor);
                auto const names = main.getTabs().getTabNames();
                const String suffix = String ("-") + window + ".png";
                for (int index = 0; index < main.getTabs().getNumTabs(); ++index)
                {
                    main.getTabs().setCurrentTabIndex (index);
                    orvn_test::pump (100);
                    auto const name = names[index].removeCharacters (" :").toLowerCase();
                    saved = save (wrapper, folder.getChildFile (String (index + 1) + "-" + name + suffix)) && saved;
                }
                main.getTabs().setCurrentTabIndex (MainComponent::presetsTab);
                main.perform (ApplicationCommandTarget::InvocationInfo (MainComponent::aboutCommand));
                orvn_test::pump (800);
                saved = save (wrapper, folder.getChildFile ("8-help-overlay" + suffix)) && saved;
            }
            processor->server.reset();
        }
        LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    if (!saved)
        std::fprintf (stderr, "could not save every image in %s\n", folder.getFullPathName().toRawUTF8());
    return saved ? 0 : 1;
}
