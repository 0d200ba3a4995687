// ORVN chasing timecode with a playlist its settings name: the item starting at 10:00:00:50
// plays where 25 fps LTC from 10:00:05:00 on its first input puts it, once a remote has chosen
// that input and switched the TC lock on over OSC.
#include <cmath>
#include <cstdlib>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_osc/juce_osc.h>

#include "Ltc_program.h"
#include "Settings_file.h"
#include "zk_utils/Settings_keys.h"

namespace ltc_program
{
namespace
{
    // A constant level on one channel at the device's rate.
    void write_wav (const juce::File& file, double seconds)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (stream->openedOk());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        const int length = static_cast<int> (48000.0 * seconds);
        juce::AudioBuffer<float> buffer (1, length);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.01f, length);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, length));
    }

    double seconds_of (const orvn::Timecode& time)
    {
        return frames_of (time) / 25.0;
    }

    class Ltc_chase_program : public Ltc_program
    {
    protected:
        // The settings file the program reads, written byte by byte as a user's file holds it.
        void store_settings (const std::map<std::string, std::string>& pairs)
        {
            const auto file = home.getFile().getChildFile (".config/ORVN/ORVN.settings");
            const auto packed = orvn_test::encode_settings_file (pairs);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (packed.data(), packed.size()));
        }
    };
} // namespace

TEST_F (Ltc_chase_program, the_item_of_the_timecode_plays_at_the_timecode_less_its_start_once_tc_is_on_over_osc)
{
    const auto media = home.getFile().getChildFile ("Show");
    ASSERT_TRUE (media.createDirectory());
    // Long enough to be playing still after the slowest start of everything before.
    write_wav (media.getChildFile ("Cue.wav"), 300.0);
    const auto playlist = media.getChildFile ("Night.ORVNPlaylist");
    ASSERT_TRUE (playlist.replaceWithText (
        R"(<?xml version="1.0" encoding="UTF-8"?>
<Playlist>
  <PlaylistItem start="10:00:00:50" audioFile="Cue.wav" gain="+0.00 dB" directOut="0"/>
</Playlist>
)"));
    store_settings ({{zk::settings_keys::last_opened_playlist, playlist.getFullPathName().toStdString()},
                     {"main_window_active_tab", "6"}});

    start_jack();
    start_program();
    std::string id;
    ASSERT_TRUE (eventually ([&] { return window_title (id = main_window()).starts_with ("ORVN | "); }, 30s));
    ASSERT_TRUE (eventually ([&] { return !window_title (id).ends_with (" | NO AUDIO DEVICE"); }, 30s))
        << window_title (id);
    ASSERT_TRUE (eventually ([&] { return port_exists ("ORVN:in_1"); }, 30s));

    orvn::ORVNOSCClient client;
    Player_states states;
    client.addListener (&states);
    client.connect ("127.0.0.1", orvn::ORVNOSCClient::default_port);
    ASSERT_TRUE (pumping_until (
        [&]
        {
            client.requestPlayerState();
            return states.latest.has_value() && states.latest->playlist.size() == 1;
        },
        60s));
    EXPECT_EQ (states.latest->playlist[0].name, "Cue");
    EXPECT_EQ (states.latest->playlist[0].start, (orvn::Timecode{10, 0, 0, 50}));
    EXPECT_FALSE (states.latest->playing);

    start_generator ("25", "10:00:05:00");
    ASSERT_TRUE (eventually (
        [&] { return contents_of (juce::File (log_of ("ltc"))).find ("ready: ltc:out") != std::string::npos; }, 30s));
    int status = -1;
    run_command ({"jack_connect", "-s", jack_server, "ltc:out", "ORVN:in_1"}, &status);
    ASSERT_EQ (status, 0);

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", orvn::ORVNOSCClient::default_port));
    // Sent again until the reply says so: a datagram may be dropped on a loaded machine.
    // The hundredths make the start 36000.5 s: the item is 4.5 s in at 10:00:05:00.
    const auto chasing = [&]
    {
        client.player.setLTCSyncChannel (1);
        sender.send (juce::OSCMessage ("/orvn/player/ltc_sync", 1));
        client.requestPlayerState();
        const auto& state = states.latest;
        return state->ltcChannel == 1 && state->ltcSync && state->playing && state->currentIndex == 0 &&
               state->timecode.hours == 10 && std::abs (state->frameRate - 25.0f) < 0.01f &&
               std::abs (state->position - (seconds_of (state->timecode) - 36000.5)) < 0.2;
    };
    ASSERT_TRUE (pumping_until (chasing, 60s))
        << "channel " << states.latest->ltcChannel << ", TC " << states.latest->ltcSync << ", playing "
        << states.latest->playing << ", item " << states.latest->currentIndex << ", "
        << states.latest->timecode.toString() << " @" << states.latest->frameRate << ", at " << states.latest->position;
    const auto first = *states.latest;
    EXPECT_GE (first.position, 4.4f);
    if (const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0')
        run_command ({"import", "-window", "root", std::string (folder) + "/player-tab-ltc-chase.png"});

    // It keeps to the timecode while both move on.
    ASSERT_TRUE (pumping_until ([&] { return chasing() && states.latest->position > first.position + 1.0f; }, 60s))
        << first.position << " then " << states.latest->position << " at " << states.latest->timecode.toString();
    EXPECT_GT (frames_of (states.latest->timecode), frames_of (first.timecode));
    client.removeListener (&states);
}
} // namespace ltc_program
