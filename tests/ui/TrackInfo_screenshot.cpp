// Draws the TRACK INFO panel showing a WAV file with a few values into a PNG.
//   track_info_screenshot <out.png>
#include <atomic>
#include <cstdio>

#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/Player/TrackInfoPanel.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "player/Audio_files.h"

using namespace juce;

namespace
{
// Gives the panel a solid backdrop, so areas it leaves unpainted do not come out transparent.
class Host : public Component
{
public:
    void paint (Graphics& g) override { g.fillAll (Colour (0xff252525)); }
};
} // namespace

// Returns 0 when the picture is written, 1 when it cannot be, and 2 for a wrong number of
// arguments.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <out.png>\n", argv[0]);
        return 2;
    }
    const auto out = File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // JUCE must be initialised before any look and feel or component is made, and outlive them.
    ScopedJuceInitialiser_GUI gui;
    OrvnAirLookAndFeel lookAndFeel (Colour (0xff4c7aa8));
    LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto wav = folder.getFile().getChildFile ("Take 3.wav");
    StringPairArray metadata;
    // The bytes are UTF-8, which a juce::String has to be told; a plain char literal is taken as
    // ASCII.
    metadata.set ("IART", CharPointer_UTF8 ("Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m"));
    metadata.set ("INAM", "Night Drive");
    metadata.set ("ICMT", "Recorded in the small hall.\nSixteen sources, slow orbit.");
    metadata.set ("ICOP", "(c) 2026");
    WavAudioFormat format;
    orvn_test::write_audio_file (format, wav, 48000.0, 2, 24, 4800, metadata);

    std::atomic<int> blocker{0};
    zk::Log_alert_notifier alerts;
    int result = 1;
    {
        // The inner block destroys the panel and closes the stream before the folder and the look
        // and feel go.
        Host host;
        host.setSize (400, 700);
        TrackInfoPanel panel (blocker, alerts);
        host.addAndMakeVisible (panel);
        panel.setBounds (0, 0, 400, 700);
        panel.setCurrentFile (wav);
        const auto image = host.createComponentSnapshot (host.getLocalBounds());
        // FileOutputStream would append to an existing picture.
        out.deleteFile();
        FileOutputStream stream (out);
        PNGImageFormat png;
        result = stream.openedOk() && png.writeImageToStream (image, stream) ? 0 : 1;
    }
    folder.getFile().deleteRecursively();
    // The default must be reset while lookAndFeel still exists.
    LookAndFeel::setDefaultLookAndFeel (nullptr);
    return result;
}
