// Draws the main component at 1400 x 900 over a processor with default settings, once per
// tab and once with the help overlay, and saves each as a PNG.
//   main_screenshots <folder>      (needs no display)
#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "UI/MainComponent.h"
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

void pump (int milliseconds)
{
    MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    auto const folder = File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (!folder.createDirectory())
        return 1;

    ScopedJuceInitialiser_GUI runtime;
    orvn_test::Temporary_settings settings;
    bool saved = true;
    {
        OrvnAirLookAndFeel lookAndFeel (Colour (0xff4c7aa8));
        LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        {
            auto processor = std::make_shared<OrvaneAudioProcessor>();
            Quiet_application application;
            {
                MainComponent main (application, *processor);
                main.setSize (1400, 900);
                auto const names = main.getTabs().getTabNames();
                for (int index = 0; index < main.getTabs().getNumTabs(); ++index)
                {
                    main.getTabs().setCurrentTabIndex (index);
                    pump (100);
                    auto const name = names[index].removeCharacters (" :").toLowerCase();
                    saved = save (main, folder.getChildFile (String (index + 1) + "-" + name + ".png")) && saved;
                }
                main.getTabs().setCurrentTabIndex (MainComponent::presetsTab);
                main.perform (ApplicationCommandTarget::InvocationInfo (MainComponent::aboutCommand));
                pump (800);
                saved = save (main, folder.getChildFile ("8-help-overlay.png")) && saved;
            }
            processor->server.reset();
        }
        LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    if (!saved)
        std::fprintf (stderr, "could not save every image in %s\n", folder.getFullPathName().toRawUTF8());
    return saved ? 0 : 1;
}
