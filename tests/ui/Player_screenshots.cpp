// Shows the PLAYER page at 1400 x 800 over a playlist player whose playlist the settings name,
// with the first row's file in TRACK INFO and TC on, and saves the screen as a PNG.
//   player_screenshots <folder>      (under a private X display: xvfb-run)
#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/Player/PlaylistPlayer.h"
#include "DSP/Player/Playlist_file.h"
#include "UI/Player/PlayerComponent.h"
#include "common/Screenshot_program.h"
#include "common/Temporary_settings.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "player/Audio_files.h"
#include "player/Player_fixture.h"
#include "zk_utils/Settings_keys.h"

// Last: its macros (None, Bool) would break the test headers above.
using namespace juce;

namespace
{
struct Shown_application : Application_services
{
    zk::Log_alert_notifier log;
    void saveApplicationState() override {}
    zk::Alert_notifier& alerts() override { return log; }
};

struct Host : Player_tab_host
{
    player_test::Counting_proxies proxies;
    PlaylistPlayer player{proxies};
    PlaylistPlayer& playlist_player() override { return player; }
};

// Three takes of a concert, the first with its track metadata, and a playlist of them.
File make_playlist (const File& folder)
{
    WavAudioFormat format;
    StringPairArray metadata;
    metadata.set ("IART", "Ensemble Nord");
    metadata.set ("INAM", "Night Drive");
    metadata.set ("IPRD", "Live at the Small Hall");
    metadata.set ("ICMT", "Sixteen sources, slow orbit.");
    metadata.set ("ICRD", "2026-11-02");
    metadata.set ("IGNR", "Ambient");
    const char* names[] = {"Night Drive.wav", "Harbour Lights.wav", "Last Call.wav"};
    Playlist playlist;
    for (int i = 0; i < 3; ++i)
    {
        const auto file = folder.getChildFile (names[i]);
        orvn_test::write_audio_file (
            format, file, 48000.0, 2 + 2 * i, 24, 48000 * (20 + 7 * i), i == 0 ? metadata : StringPairArray());
        orvn::Timecode start;
        start.seconds = static_cast<uint8_t> (30 * i);
        playlist.add (player_test::item_for (file, start));
    }
    const auto list = folder.getChildFile ("Concert.ORVNPlaylist");
    zk::write_playlist_file (list, playlist);
    return list;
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
        orvn_test::Temporary_settings settings;
        const auto media = settings.user_folder().getChildFile ("Concert");
        media.createDirectory();
        const auto list = make_playlist (media);
        zk::AppProperties::getInstance()->getUserSettings()->setValue (zk::settings_keys::last_opened_playlist,
                                                                       list.getFullPathName());
        OrvnAirLookAndFeel lookAndFeel (Colour (0xffcaae15));
        LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        {
            Shown_application application;
            Host host;
            PlayerComponent page (application, host);
            page.setSize (1400, 800);
            page.setTopLeftPosition (50, 50);
            page.addToDesktop (0);
            page.setVisible (true);
            for (int i = 0; i < 200 && host.player.item_count() != 3; ++i)
                orvn_test::pump (20);
            // Loading selects the first row, whose file the TRACK INFO panel then shows.
            for (int i = 0; i < 200 && page.getTrackInfoPanel().getCurrentFile() == File(); ++i)
                orvn_test::pump (20);
            host.player.set_tc_lock (true);
            orvn_test::pump (1500);
            saved = host.player.item_count() == 3 && orvn_test::grab_screen (folder.getChildFile ("player-tab.png"));
        }
        LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    if (!saved)
        std::fprintf (stderr, "could not save every image in %s\n", folder.getFullPathName().toRawUTF8());
    return saved ? 0 : 1;
}
