// Shows the RECORD page at 1350 x 900 over a recorder fed with four sources, idle and then
// recording, and saves the screen after each as a PNG.
//   export_screenshots <folder>      (under a private X display: xvfb-run)
#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/Exporter/AudioExporter.h"
#include "UI/Export/ExportComponent.h"
#include "common/Screenshot_program.h"
#include "common/Temporary_settings.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"

using namespace juce;

namespace
{
// Answers the page's requests without a full application: a request to save is dropped, and alerts
// go to the one log member, so the reference handed out is valid as long as this object.
struct Shown_application : Application_services
{
    zk::Log_alert_notifier log;
    void saveApplicationState() override {}
    zk::Alert_notifier& alerts() override { return log; }
};

// Four live sources on the first inputs.
struct Four_sources : Exporter_host
{
    Four_sources()
    {
        const char* names[] = {"Kick", "Snare", "Bass", "Vocals"};
        for (std::size_t ch = 0; ch < 4; ++ch)
        {
            inputs.set_label (ch, names[ch]);
            inputs.colours[ch] = 0x00000000u;
        }
    }
    // The recorder gets pointers into this object, so in main the host is declared before the
    // recorder and is destroyed after it.
    const zk::Level_analyzer* recorded_input_levels() const override { return &inputs; }
    const zk::Level_analyzer* recorded_output_levels() const override { return &outputs; }
    zk::orvane::model::HRTFSettings recorded_hrtf_settings() const override { return {}; }
    double recorded_sample_rate() const override { return 48000.0; }
    std::unique_ptr<zk::Binaural_renderer>
    make_binaural_renderer (const zk::orvane::model::HRTFSettings&, double, int) override
    {
        return nullptr;
    }
    std::bitset<max_channels> player_source_channels() const noexcept override { return {}; }

    zk::Level_analyzer inputs;
    zk::Level_analyzer outputs;
};

// Blocks of tones at different levels until `seconds` of them went by (or were written).
void feed (AudioExporter& recorder, double seconds, std::int64_t& frame)
{
    constexpr int samples = 512;
    AudioBuffer<float> in (4, samples), out (2, samples);
    out.clear();
    const std::vector<zk::orvane::model::Source> sources (4);
    // The end counts from the frame handed in, and blocks are fed whole. For 0.5 s that is 24000
    // frames, so 47 blocks run and leave frame at 24064, where the next call goes on.
    const auto end = frame + static_cast<std::int64_t> (seconds * 48000.0);
    for (; frame < end; frame += samples)
    {
        // Channel c gets amplitude 0.6 / (c + 1), so 0.6, 0.3, 0.2 and 0.15, which keeps the four
        // levels apart. The phase comes from frame + i, so the tones run on without a jump from
        // block to block and call to call.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < samples; ++i)
                in.setSample (c,
                              i,
                              0.6f / static_cast<float> (c + 1) *
                                  std::sin (0.03f * static_cast<float> (c + 1) * static_cast<float> (frame + i)));
        recorder.render (in, out, sources, Matrix44f(), Matrix44f(), 1.0f);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const auto chosen = orvn_test::screenshot_folder (argc, argv);
    if (!chosen)
        return 2;
    const File& folder = *chosen;

    // JUCE's GUI runtime has to outlive the components and the look and feel, hence the nested
    // scopes below.
    ScopedJuceInitialiser_GUI runtime;
    orvn_test::log_x_errors();
    bool saved = true;
    {
        orvn_test::Temporary_settings settings;
        const auto takes = settings.user_folder().getChildFile ("Takes");
        takes.createDirectory();
        OrvnAirLookAndFeel lookAndFeel (Colour (0xffca4958));
        LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        {
            Shown_application application;
            Four_sources host;
            AudioExporter recorder (host);
            recorder.prepareToPlay (48000.0, 512);
            {
                ExportComponent page (application, recorder);
                page.setSize (1350, 900);
                page.setTopLeftPosition (100, 50);
                page.addToDesktop (0);
                page.setVisible (true);
                orvn_test::pump (100);
                page.getFolderChooser().setCurrentFile (takes, true, sendNotificationSync);
                page.getFileNameLabel().setText ("Concert", sendNotificationSync);
                std::int64_t frame = 0;
                feed (recorder, 0.5, frame);
                saved = orvn_test::grab_screen (folder.getChildFile ("record-tab-idle.png")) && saved;

                // The click is only posted; the pump after it delivers it, so that recording can
                // begin before the next block is fed.
                page.getRecordButton().triggerClick();
                orvn_test::pump (50);
                // A second at a time, with a pause for the writer, so that nothing is lost.
                for (int second = 0; second < 83; ++second)
                {
                    // Each call rounds up to 94 blocks, 48128 frames, so 83 calls and the last
                    // quarter second make 4006912 frames, about 83.5 s of recording.
                    feed (recorder, 1.0, frame);
                    Thread::sleep (30);
                }
                feed (recorder, 0.25, frame);
                // The feeding loop sleeps without running the message loop, so the page's timer
                // callback is called by hand to bring the page up to date before the grab.
                page.timerCallback();
                saved = recorder.isRecording() &&
                        orvn_test::grab_screen (folder.getChildFile ("record-tab-recording.png")) && saved;
                recorder.stopRecording();
            }
        }
        // The default is a plain pointer to lookAndFeel, so it is cleared before that object goes
        // at the end of this scope.
        LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    if (!saved)
        std::fprintf (stderr, "could not save every image in %s\n", folder.getFullPathName().toRawUTF8());
    return saved ? 0 : 1;
}
