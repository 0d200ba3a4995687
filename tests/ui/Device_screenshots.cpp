// Shows the IN : OUT page at 1400 x 900 over a fake device with levels on its meters, then the
// wait-for-device popup over it, and saves the screen after each as a PNG.
//   device_screenshots <folder>      (under a private X display: xvfb-run)
#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/Engine/DeviceComponent.h"
#include "UI/Engine/WaitForDevicePopup.h"
#include "common/Screenshot_program.h"
#include "geometry/Fake_audio_device_type.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"

using namespace juce;

namespace
{
struct Shown_application : Application_services
{
    zk::Log_alert_notifier log;
    AudioDeviceManager devices;
    void saveApplicationState() override {}
    zk::Alert_notifier& alerts() override { return log; }
    AudioDeviceManager* getAudioDeviceManager() override { return &devices; }
};

struct Decoding_input : Timecode_input
{
    Value channel{var (2)};
    Value& ltc_channel() override { return channel; }
    Decoded decoded_ltc() const override { return {{10, 4, 33, 12}, 25.0, 1.0}; }
    int input_channel_count() const override { return 16; }
};

// X errors of a display without a window manager are reported and survived, as in the tests.
void fill (zk::Level_analyzer& analyzer, int count, const String& prefix, float loudest)
{
    for (int ch = 0; ch < count; ++ch)
    {
        const auto channel = static_cast<std::size_t> (ch);
        analyzer.set_label (channel, (prefix + " " + String (ch + 1)).toStdString());
        const float level = loudest * std::pow (0.7f, static_cast<float> (ch % 6));
        analyzer.fast_levels[channel] = level * 0.6f;
        analyzer.slow_levels[channel] = level;
    }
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
    bool saved = true;
    {
        OrvnAirLookAndFeel lookAndFeel (Colour (0xff4c7aa8));
        LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        {
            Shown_application application;
            // Two types, as JACK and ALSA are: the type box shows with its caption.
            application.devices.addAudioDeviceType (std::make_unique<Fake_audio_device_type>());
            application.devices.addAudioDeviceType (std::make_unique<Fake_audio_device_type> ("Other"));
            AudioDeviceManager::AudioDeviceSetup setup;
            setup.outputDeviceName = "Fake Out A";
            setup.inputDeviceName = "Fake In A";
            application.devices.initialise (16, 16, nullptr, false, {}, &setup);

            Decoding_input input;
            zk::Level_analyzer inputs, outputs;
            fill (inputs, 16, "Source", 0.9f);
            inputs.set_label (0, "OSC 1");
            inputs.colours[0] = 0xffff00ffu;
            inputs.clipped[3] = true;
            fill (outputs, 8, "Speaker", 0.4f);
            {
                DeviceComponent page (application, input, inputs, outputs);
                page.setSize (1400, 900);
                page.setTopLeftPosition (100, 50);
                page.addToDesktop (0);
                page.setVisible (true);
                saved = orvn_test::grab_screen (folder.getChildFile ("in-out-tab.png")) && saved;

                WaitForDevicePopup popup (application.devices,
                                          application.log,
                                          [] { return String ("Waiting for the last audio device: not found"); });
                popup.show();
                saved = orvn_test::grab_screen (folder.getChildFile ("wait-for-device-popup.png")) && saved;
            }
            application.devices.closeAudioDevice();
        }
        LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    if (!saved)
        std::fprintf (stderr, "could not save every image in %s\n", folder.getFullPathName().toRawUTF8());
    return saved ? 0 : 1;
}
