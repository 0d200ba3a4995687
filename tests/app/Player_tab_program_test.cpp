// ORVN itself, started as a user starts it, over a playlist its settings name: on the test's X
// display, in a network namespace of its own, with a temporary HOME and a JACK server of the
// test's own with the dummy backend. OSC control on loopback sees the playlist and plays it.
#include <cmath>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <juce_osc/juce_osc.h>

#include "Child_process.h"
#include "DSP/Player/Automation_codec.h"
#include "Program_home.h"
#include "orvn_math/Transform.h"
#include "orvn_model/SourceStateSynchroniser.h"
#include "orvn_osc/OSCPacketDecoder.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Settings_keys.h"

using namespace std::chrono_literals;
using orvn_test::Child_process;
using orvn_test::eventually;
using orvn_test::run_command;

namespace player_program_test
{
namespace model = zk::orvane::model;

// Reads the whole file as raw bytes, for attaching a log to a failed assertion. A file that cannot
// be opened gives an empty string, since the stream iterator is at its end at once.
std::string read_file (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

// Each channel holds a constant level of its own, 0.01 for the first and 0.02 for the second, as
// 24-bit samples at 48 kHz. The ASSERT macros return from this helper only, so the calling test
// goes on after a failure here.
void write_wav (const juce::File& file, int channels, double seconds)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), 48000.0, static_cast<unsigned> (channels), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream from here on, and a second owner would delete it twice. The
    // release comes after the null check because a failed createWriterFor leaves the stream with
    // the caller.
    stream.release();
    // Truncated to whole samples: 3.0 s gives 144000 and 1.5 s gives 72000, the lengths behind the
    // durations expected later.
    const int length = static_cast<int> (48000.0 * seconds);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.01f * static_cast<float> (c + 1), length);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, length));
}

// Fields go through the generated setters, which also mark optional fields as set; a plain
// assignment would leave that mark off.
model::Source take_source (const std::string& name, int channel, double x, double y, double z)
{
    model::Source source;
    source.__set_name (name);
    source.__set_channel (channel);
    source.position.__set_x (x);
    source.position.__set_y (y);
    source.position.__set_z (z);
    return source;
}

// One key frame at 0 holding every source whole, as a take stores it.
void write_automation (const juce::File& audio, const std::vector<model::Source>& sources)
{
    model::SceneAutomation automation;
    // operator[] creates both map levels on first use, so this one line makes the frame at 0.0 and
    // its only diff list.
    auto& entry = automation.frames[0.0].diffs[0.0];
    // Needed as an argument of computeDiff; its value is not used here.
    int bytes = 0;
    for (std::size_t i = 0; i < sources.size(); ++i)
        entry.push_back (model::SourceStateSynchroniser::computeDiff (
            model::Source(), sources[i], static_cast<int> (i), true, bytes));
    // The map was filled through a reference, not through its setter, so the flag is raised by
    // hand. Thrift does not write an optional field whose flag is off.
    automation.__isset.frames = true;
    const auto encoded = zk::encode_automation (automation);
    ASSERT_FALSE (encoded.empty());
    // Same folder and base name as the audio: Opening.wav gets Opening.ORVNAutomation. The
    // playlist never mentions this file, so the program has to find it by name.
    ASSERT_TRUE (audio.withFileExtension ("ORVNAutomation").replaceWithData (encoded.data(), encoded.size()));
}

// One playlist item as the player state reply lists it, in the reply's order. The gain is a linear
// factor, the duration is in seconds, and start joins the last four integers with colons.
struct Entry
{
    std::string name;
    float gain = 0;
    int direct_out = 0, has_automation = 0;
    float duration = 0;
    int channels = 0, sources = 0;
    std::string start;
};

// The reply to "/orvn/get_player_state" from the renderer's OSC port.
std::optional<juce::OSCMessage> ask (const juce::OSCMessage& request, const juce::String& reply)
{
    // Port 0 lets the system choose a free port. The request leaves through this same socket, so
    // the answer to the sender's port arrives here, and a fresh socket per call keeps a late
    // answer to an earlier request out.
    juce::DatagramSocket socket;
    if (!socket.bindToPort (0, "127.0.0.1"))
        return std::nullopt;
    juce::OSCSender sender;
    if (!sender.connectToSocket (socket, "127.0.0.1", 1528) || !sender.send (request))
        return std::nullopt;
    std::vector<char> buffer (65536);
    // No answer within 2 s counts as none. Callers that poll simply ask again, which also covers
    // the time before the program has opened its port.
    if (socket.waitUntilReady (true, 2000) != 1)
        return std::nullopt;
    const int size = socket.read (buffer.data(), static_cast<int> (buffer.size()), false);
    const auto element = orvn::decodeOSCPacket (buffer.data(), size);
    // A bundle, or a message with another address than the awaited one, is treated like a missing
    // answer.
    if (!element || !element->isMessage() || element->getMessage().getAddressPattern().toString() != reply)
        return std::nullopt;
    return element->getMessage();
}

// The state is 15 header arguments, with the item count at index 10, then 11 arguments per item:
// the first starts at 15, the second at 26. A reply that is too short for its count yields only
// the items it holds whole, and one without a proper header yields none.
std::vector<Entry> playlist_entries (const juce::OSCMessage& state)
{
    std::vector<Entry> entries;
    if (state.size() < 15 || !state[10].isInt32())
        return entries;
    const int count = state[10].getInt32();
    for (int k = 0, at = 15; k < count && at + 11 <= state.size(); ++k, at += 11)
    {
        Entry e;
        e.name = state[at].getString().toStdString();
        e.gain = state[at + 1].getFloat32();
        e.direct_out = state[at + 2].getInt32();
        e.has_automation = state[at + 3].getInt32();
        e.duration = state[at + 4].getFloat32();
        e.channels = state[at + 5].getInt32();
        e.sources = state[at + 6].getInt32();
        // The numbers are joined without padding, so the playlist's 00:00:03:50 comes back as
        // 0:0:3:50.
        juce::StringArray fields;
        for (int f = 0; f < 4; ++f)
            fields.add (juce::String (state[at + 7 + f].getInt32()));
        e.start = fields.joinIntoString (":").toStdString();
        entries.push_back (e);
    }
    return entries;
}

// A source as the scene reply gives it, in OSC axes. expected_in_scene returns the same type so
// that the two compare field by field.
struct Scene_source
{
    float x = 0, y = 0, z = 0;
    std::string name;
};

// The scene has 11 header arguments with the source count last, then 8 per source, of which the
// first three are the position and the seventh is the name. A reply shorter than the header gives
// no sources, and a source cut off at the end is dropped.
std::vector<Scene_source> scene_sources (const juce::OSCMessage& scene)
{
    std::vector<Scene_source> sources;
    if (scene.size() < 11)
        return sources;
    const int count = scene[10].getInt32();
    for (int k = 0, at = 11; k < count && at + 8 <= scene.size(); ++k, at += 8)
        sources.push_back ({scene[at].getFloat32(),
                            scene[at + 1].getFloat32(),
                            scene[at + 2].getFloat32(),
                            scene[at + 6].getString().toStdString()});
    return sources;
}

class Player_tab_program : public orvn_test::Program_home_test
{
protected:
    // The program goes first, so that its JACK server does not vanish while it is still a client.
    // Either pointer is null when an assertion ended the test before that process was started.
    void stop_processes() override
    {
        if (program != nullptr)
            program->stop();
        if (jackd != nullptr)
            jackd->stop (15s);
    }

    // Written by the settings store the program reads, pointed at the temporary HOME.
    void store_settings (const std::map<juce::String, juce::String>& pairs)
    {
        zk::AppProperties::user_root = home.getFile().getChildFile (".config");
        auto* settings = zk::AppProperties::getInstance()->getUserSettings();
        for (const auto& [key, value] : pairs)
            settings->setValue (key, value);
        ASSERT_TRUE (settings->save());
        // Done after the save: the singleton and its root belong to this test process, and leaving
        // them would keep later users on this test's temporary HOME.
        zk::AppProperties::deleteInstance();
        zk::AppProperties::user_root = juce::File();
    }

    void start_jack()
    {
        jackd = orvn_test::start_dummy_jack (server, 2, 2, log_file ("jackd").getFullPathName().toStdString());
        ASSERT_NE (jackd, nullptr) << read_file (log_file ("jackd"));
    }

    // Call it after store_settings and start_jack. The environment names the test's JACK server
    // and forbids the client library to launch one, so the server must already be up.
    void start_program()
    {
        program = std::make_unique<Child_process> (
            std::vector<std::string>{ORVN_PROGRAM},
            std::vector<std::string>{"HOME=" + home.getFile().getFullPathName().toStdString(),
                                     "XDG_CONFIG_HOME",
                                     "JACK_DEFAULT_SERVER=" + server,
                                     "JACK_NO_START_SERVER=1",
                                     "TZ=UTC"},
            log_file ("program").getFullPathName().toStdString());
    }

    // Shared by start_jack and start_program, which have to agree on the name for the program to
    // reach this server.
    std::string server = "orvn_test";
    std::unique_ptr<Child_process> jackd;
    std::unique_ptr<Child_process> program;
};

// The model position of a source, moved by the item's transform, in OSC axes (z up).
Scene_source expected_in_scene (const model::Source& source, const Transform& transform)
{
    const auto p = zk::math::transform_point (transform.toOpenGL(),
                                              Vec3f (static_cast<float> (source.position.x),
                                                     static_cast<float> (source.position.y),
                                                     static_cast<float> (source.position.z)));
    // Turns the model's y-up axes into z-up ones: a point (1, 2, 3) becomes (1, -3, 2).
    return {p.x, -p.z, p.y, source.name};
}

// Files and settings are laid out first, then JACK and the program start, and from there
// everything is observed through OSC replies.
TEST_F (Player_tab_program, the_playlist_its_settings_name_is_served_over_osc_and_plays_its_placed_sources)
{
    const auto media = home.getFile().getChildFile ("Shows");
    ASSERT_TRUE (media.createDirectory());
    write_wav (media.getChildFile ("Opening.wav"), 2, 3.0);
    write_wav (media.getChildFile ("Interlude.wav"), 1, 1.5);
    // Channels 0 and 1 match the two channels of Opening.wav. The coordinates differ in size and
    // sign between the two sources, so that a swapped axis or a lost sign shows in the scene.
    const std::vector<model::Source> takes{take_source ("Kick", 0, 0.5, 0.25, -0.5),
                                           take_source ("Snare", 1, -0.25, 0.0, 0.5)};
    write_automation (media.getChildFile ("Opening.wav"), takes);
    const auto playlist = media.getChildFile ("Evening.ORVNPlaylist");
    ASSERT_TRUE (playlist.replaceWithText (
        R"(<?xml version="1.0" encoding="UTF-8"?>
<Playlist>
  <PlaylistItem start="00:00:00:00" audioFile="Opening.wav" gain="-6.00 dB" directOut="0">
    <Transform sx="0.5" sy="1" sz="1" rx="0" ry="0" rz="90" tx="0.1" ty="0" tz="0"/>
  </PlaylistItem>
  <PlaylistItem start="00:00:03:50" audioFile="Interlude.wav" gain="+0.00 dB" directOut="1"/>
</Playlist>
)"));
    // This is the only place where the program learns of the playlist, as no OSC message here
    // loads one; it has to be saved before the start.
    store_settings (
        {{zk::settings_keys::last_opened_playlist, playlist.getFullPathName()}, {"main_window_active_tab", "6"}});

    start_jack();
    start_program();

    std::vector<Entry> entries;
    // Also serves as the wait for start-up: until the port answers, ask returns nothing and
    // entries stays empty. The checks below read the reply of the last, successful try.
    ASSERT_TRUE (eventually (
        [&]
        {
            const auto state = ask (juce::OSCMessage ("/orvn/get_player_state"), "/orvn/player_state");
            entries = state ? playlist_entries (*state) : std::vector<Entry>{};
            // The entries are listed at once; an automation's sources are counted by a
            // reader in the background, which a slow build leaves for seconds.
            return entries.size() == 2 && entries[0].sources > 0;
        },
        60s))
        << read_file (log_file ("program"));
    EXPECT_EQ (entries[0].name, "Opening");
    // The file says -6.00 dB and the reply carries a factor: 10^(-6/20) is about 0.501.
    EXPECT_NEAR (entries[0].gain, std::pow (10.0f, -6.0f / 20.0f), 1e-3f);
    EXPECT_EQ (entries[0].direct_out, 0);
    EXPECT_EQ (entries[0].has_automation, 1);
    EXPECT_NEAR (entries[0].duration, 3.0f, 1e-3f);
    EXPECT_EQ (entries[0].channels, 2);
    EXPECT_EQ (entries[0].sources, 2);
    EXPECT_EQ (entries[0].start, "0:0:0:0");
    EXPECT_EQ (entries[1].name, "Interlude");
    EXPECT_NEAR (entries[1].gain, 1.0f, 1e-4f);
    EXPECT_EQ (entries[1].direct_out, 1);
    EXPECT_EQ (entries[1].has_automation, 0);
    EXPECT_NEAR (entries[1].duration, 1.5f, 1e-3f);
    EXPECT_EQ (entries[1].channels, 1);
    EXPECT_EQ (entries[1].sources, 0);
    EXPECT_EQ (entries[1].start, "0:0:3:50");

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", 1528));
    ASSERT_TRUE (sender.send (juce::OSCMessage ("/orvn/player/play")));

    // Must repeat the Transform element of the first playlist item. Its remaining attributes are
    // scales of 1 and zeros, for which this relies on the defaults. Unequal scales together with a
    // rotation make the order of the two matter.
    Transform transform;
    transform.sx = 0.5f;
    transform.rz = 90.0f;
    transform.tx = 0.1f;
    std::vector<Scene_source> seen;
    // Playing is requested without an acknowledgement, so its effect is awaited in the scene: both
    // sources of the automation have to appear.
    ASSERT_TRUE (eventually (
        [&]
        {
            const auto scene = ask (juce::OSCMessage ("/orvn/get_scene"), "/orvn/scene");
            seen = scene ? scene_sources (*scene) : std::vector<Scene_source>{};
            return seen.size() == 2;
        },
        30s))
        << read_file (log_file ("program"));
    for (const auto& take : takes)
    {
        SCOPED_TRACE (take.name);
        const auto expected = expected_in_scene (take, transform);
        // Matched by name, so the order of the sources in the reply does not matter.
        const auto found =
            std::find_if (seen.begin(), seen.end(), [&] (const Scene_source& s) { return s.name == expected.name; });
        ASSERT_NE (found, seen.end());
        EXPECT_NEAR (found->x, expected.x, 2e-3f);
        EXPECT_NEAR (found->y, expected.y, 2e-3f);
        EXPECT_NEAR (found->z, expected.z, 2e-3f);
    }

    const auto state = ask (juce::OSCMessage ("/orvn/get_player_state"), "/orvn/player_state");
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ ((*state)[1].getInt32(), 1) << "playing";
    EXPECT_EQ ((*state)[5].getInt32(), 0) << "the first item is current";

    // TC on over OSC reaches the player, whose state the page's button shares.
    ASSERT_TRUE (sender.send (juce::OSCMessage ("/orvn/player/ltc_sync", 1)));
    // Polled because the message is sent without waiting for a reply, and a state asked for right
    // after it may still be the old one.
    ASSERT_TRUE (eventually (
        [&]
        {
            const auto locked = ask (juce::OSCMessage ("/orvn/get_player_state"), "/orvn/player_state");
            return locked && (*locked)[6].getInt32() == 1;
        },
        30s));

    // Optional picture of the whole display, taken while the program is still running. An unset or
    // empty variable skips it, and the outcome of the command is not checked.
    const char* shots = std::getenv ("ORVN_SCREENSHOT_DIR");
    if (shots != nullptr && *shots != '\0')
        run_command ({"import", "-window", "root", std::string (shots) + "/player_program.png"});
}
} // namespace player_program_test
