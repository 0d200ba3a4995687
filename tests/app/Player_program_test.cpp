// The PLAYER page in the ORVN program as a user starts it: on the test's X display, in a
// network namespace of its own, with a temporary HOME and a JACK server of the test's own
// with the dummy backend; keys typed by xdotool, the player's state read over OSC.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_osc/juce_osc.h>

#include "Child_process.h"
#include "DSP/Player/Automation_codec.h"
#include "Desktop_windows.h"
#include "Program_home.h"
#include "Settings_file.h"
#include "orvn_osc/OSCPacketDecoder.h"
#include "orvn_osc/Timecode.h"
#include "player/Crafted_audio_headers.h"

using namespace std::chrono_literals;
using orvn_test::Child_process;
using orvn_test::eventually;
using orvn_test::newest_window;
using orvn_test::run_command;
using orvn_test::window_title;

namespace
{
const std::string main_window = "^ORVN \\| ";
// The page's index in the tab strip, as the settings store it.
constexpr int player_tab = 6;

struct Player_reply
{
    bool playing = false;
    bool random = false;
    bool repeat = false;
    int items = 0;
    int current = -1;
    // Per item: its file's channels and length, 0 when the program cannot open it.
    std::vector<int> channels;
    std::vector<float> durations;
    float position = 0.0f;
};

// One "/orvn/get_player_state" asked from a socket of the test's own; none without a reply.
std::optional<Player_reply> query_player()
{
    juce::DatagramSocket socket;
    if (!socket.bindToPort (0, "127.0.0.1"))
        return std::nullopt;
    juce::OSCSender sender;
    if (!sender.connectToSocket (socket, "127.0.0.1", 1528) ||
        !sender.send (juce::OSCMessage ("/orvn/get_player_state")))
        return std::nullopt;
    std::vector<char> buffer (65536);
    if (socket.waitUntilReady (true, 2000) != 1)
        return std::nullopt;
    const int size = socket.read (buffer.data(), static_cast<int> (buffer.size()), false);
    const auto element = orvn::decodeOSCPacket (buffer.data(), size);
    if (!element || !element->isMessage())
        return std::nullopt;
    const auto& message = element->getMessage();
    if (message.getAddressPattern().toString() != "/orvn/player_state" || message.size() < 15)
        return std::nullopt;
    Player_reply reply{message[1].getInt32() != 0,
                       message[2].getInt32() != 0,
                       message[3].getInt32() != 0,
                       message[10].getInt32(),
                       message[5].getInt32(),
                       {},
                       {}};
    reply.position = message[0].getFloat32();
    // Each entry: name, gain, direct out, automation, duration, channels, sources, start (4).
    for (int at = 15; at + 11 <= message.size(); at += 11)
    {
        reply.durations.push_back (message[at + 4].getFloat32());
        reply.channels.push_back (message[at + 5].getInt32());
    }
    return reply;
}

// The right half of the transport bar's button row, where RND, the repeat and single-track
// toggles and the remaining time sit; the page may be drawn scaled. None before the bar shows.
std::optional<juce::Rectangle<int>> right_of_the_buttons (const juce::Image& image)
{
    // The page's own gold outline is there too: the bar's line has the bar's colour below it.
    for (int y = 0; y + 5 < image.getHeight(); ++y)
    {
        int first = -1, last = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == 0xffd6ad00)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        if (first >= 0 && last - first > 500 && image.getPixelAt ((first + last) / 2, y + 5).getARGB() == 0xff252525)
        {
            const int middle = (first + last) / 2;
            return juce::Rectangle<int> (middle + 40, y + 100, last - middle - 40, 150);
        }
    }
    return std::nullopt;
}

int bright_pixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    return n;
}

// One "/orvn/ping" from a socket of the test's own; true when its pong came within wait_ms.
bool pong (int wait_ms)
{
    juce::DatagramSocket socket;
    if (!socket.bindToPort (0, "127.0.0.1"))
        return false;
    juce::OSCSender sender;
    if (!sender.connectToSocket (socket, "127.0.0.1", 1528) ||
        !sender.send (juce::OSCMessage ("/orvn/ping", (juce::int32)77)))
        return false;
    return socket.waitUntilReady (true, wait_ms) == 1;
}

// Pings the program ten times a second on a thread of its own while the slow work goes on,
// and counts the pings left without an answer.
class Pinger
{
public:
    Pinger()
        : thread (
              [this]
              {
                  while (!done.load())
                  {
                      ++sent;
                      // Three seconds: a message thread held for seconds, not one merely slow.
                      if (!pong (3000))
                          ++unanswered;
                      std::this_thread::sleep_for (100ms);
                  }
              })
    {
    }
    ~Pinger() { stop(); }

    void stop()
    {
        done = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> sent{0};
    std::atomic<int> unanswered{0};

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

void write_silence (const juce::File& file, int channels, double seconds)
{
    juce::WavAudioFormat format;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), 48000.0, static_cast<unsigned> (channels), 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    juce::AudioBuffer<float> buffer (channels, static_cast<int> (48000 * seconds));
    buffer.clear();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

class Player_program_test : public orvn_test::Program_home_test
{
protected:
    void stop_processes() override
    {
        if (program != nullptr)
            program->stop();
        if (jackd != nullptr)
            jackd->stop (15s);
    }

    std::string output (const std::string& name) const { return orvn_test::read_file (log_file (name)); }

    // The program opens on the PLAYER page, with these settings besides.
    void store_settings (std::map<std::string, std::string> pairs)
    {
        pairs["main_window_active_tab"] = std::to_string (player_tab);
        const auto packed = orvn_test::encode_settings_file (pairs);
        const auto file = home.getFile().getChildFile (".config/ORVN/ORVN.settings");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (packed.data(), packed.size()));
    }

    // jackd with the dummy backend, in the /dev/shm of this test's own mount namespace.
    void start_jack()
    {
        jackd = orvn_test::start_dummy_jack ("orvn_test", 16, 16, log_file ("jackd").getFullPathName().toStdString());
        ASSERT_NE (jackd, nullptr) << output ("jackd");
    }

    // Starts ORVN and waits for its window, which it returns.
    std::string start_program()
    {
        program = std::make_unique<Child_process> (
            std::vector<std::string>{ORVN_PROGRAM},
            std::vector<std::string>{"HOME=" + home.getFile().getFullPathName().toStdString(),
                                     "XDG_CONFIG_HOME",
                                     "JACK_DEFAULT_SERVER=orvn_test",
                                     "JACK_NO_START_SERVER=1",
                                     "TZ=UTC"},
            log_file ("program").getFullPathName().toStdString());
        std::string id;
        EXPECT_TRUE (eventually (
            [&]
            {
                id = newest_window (main_window);
                return !id.empty() && !window_title (id).ends_with (" | NO AUDIO DEVICE");
            },
            30s))
            << output ("program");
        // The window takes keys once it is focused and shows the page: its transport bar is drawn.
        run_command ({"xdotool", "windowactivate", "--sync", id});
        run_command ({"xdotool", "windowfocus", "--sync", id});
        EXPECT_TRUE (eventually ([&] { return right_of_the_buttons (capture (id)).has_value(); }, 30s))
            << output ("program");
        return id;
    }

    static void press (const std::string& id, const std::string& key)
    {
        run_command ({"xdotool", "windowfocus", "--sync", id});
        run_command ({"xdotool", "key", "--clearmodifiers", key});
    }

    // What the window shows; an empty image once it is gone.
    juce::Image capture (const std::string& id) const
    {
        const auto shot = home.getFile().getChildFile ("window.png");
        if (!orvn_test::save_window_image (id, shot.getFullPathName().toStdString()))
            return {};
        return juce::ImageFileFormat::loadFrom (shot);
    }

    static void screenshot (const std::string& id, const std::string& name)
    {
        const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR");
        if (folder != nullptr && *folder != '\0')
            run_command ({"import", "-window", id, std::string (folder) + "/" + name});
    }

    static bool answers() { return pong (2000); }

    std::unique_ptr<Child_process> jackd;
    std::unique_ptr<Child_process> program;
};

} // namespace

TEST_F (Player_program_test, space_on_the_player_page_starts_the_playlist_read_at_start)
{
    const auto song = home.getFile().getChildFile ("song.wav");
    {
        juce::WavAudioFormat format;
        auto stream = std::make_unique<juce::FileOutputStream> (song);
        ASSERT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        juce::AudioBuffer<float> buffer (2, 48000 * 20);
        buffer.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }
    const auto playlist = home.getFile().getChildFile ("show.ORVNPlaylist");
    ASSERT_TRUE (playlist.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Playlist><PlaylistItem "
                                           "start=\"00:00:00:00\" audioFile=\"song.wav\" gain=\"+0.00 dB\" "
                                           "directOut=\"1\"/></Playlist>\n"));
    store_settings ({{"lastOpenedPlaylist", playlist.getFullPathName().toStdString()}});
    start_jack();
    const auto id = start_program();
    ASSERT_TRUE (eventually ([] { return query_player().value_or (Player_reply{}).items == 1; }, 30s))
        << output ("program");
    ASSERT_FALSE (query_player()->playing);

    press (id, "space");
    EXPECT_TRUE (eventually ([] { return query_player().value_or (Player_reply{}).playing; }, 30s))
        << output ("program");
    screenshot (id, "player-page-playing.png");
    press (id, "space");
    EXPECT_TRUE (eventually (
        [] {
            return !query_player().value_or (Player_reply{true, true, true, 0, -1, {}, {}}).playing;
        },
        30s));
}

TEST_F (Player_program_test, osc_random_lights_rnd_and_next_with_repeat_and_no_item_leaves_it_answering)
{
    store_settings ({});
    start_jack();
    const auto id = start_program();
    ASSERT_TRUE (eventually ([] { return query_player().has_value(); }, 30s)) << output ("program");
    std::optional<juce::Rectangle<int>> rnd;
    ASSERT_TRUE (eventually ([&] { return (rnd = right_of_the_buttons (capture (id))).has_value(); }, 30s));
    const int unlit = bright_pixels (capture (id), *rnd);

    // With repeat on, next stays enabled and only the toggle itself changes there.
    juce::OSCSender osc;
    ASSERT_TRUE (osc.connect ("127.0.0.1", 1528));
    ASSERT_TRUE (osc.send ("/orvn/player/repeat", (juce::int32)1));
    ASSERT_TRUE (eventually ([] { return query_player().value_or (Player_reply{}).repeat; }, 30s));
    int before = 0;
    ASSERT_TRUE (eventually ([&] { return (before = bright_pixels (capture (id), *rnd)) > unlit + 100; }, 30s))
        << "the repeat toggle did not light: " << unlit << " bright pixels before";
    screenshot (id, "player-page.png");
    ASSERT_TRUE (osc.send ("/orvn/player/random", (juce::int32)1));
    EXPECT_TRUE (eventually ([] { return query_player().value_or (Player_reply{}).random; }, 30s));
    EXPECT_TRUE (eventually ([&] { return bright_pixels (capture (id), *rnd) > before + 100; }, 30s))
        << "RND did not light: " << before << " bright pixels before";
    screenshot (id, "player-page-random.png");

    ASSERT_TRUE (osc.send ("/orvn/player/random", (juce::int32)0));
    ASSERT_TRUE (eventually (
        [] {
            return !query_player().value_or (Player_reply{true, true, true, 0, -1, {}, {}}).random;
        },
        30s));
    press (id, "Right");
    ASSERT_TRUE (osc.send ("/orvn/player/next_track"));
    // The server answers in the order it was sent to: a reply to a later ping comes once
    // the next track was handled.
    EXPECT_TRUE (eventually ([] { return answers(); }, 30s)) << output ("program");
    EXPECT_TRUE (program->running()) << output ("program");
    EXPECT_EQ (query_player().value_or (Player_reply{}).items, 0);
}

// Crafted headers whose read-ahead would take gigabytes ended the program at every start while
// one was the first item of the last playlist, and on "/orvn/player/track" to a later one. Each
// container kind leads the list once; every other header is reached by track.
TEST_F (Player_program_test, crafted_headers_as_the_first_item_or_a_track_are_shown_unopenable_and_the_program_goes_on)
{
    std::vector<crafted_audio::Header> crafted;
    for (const auto& header : crafted_audio::headers())
        if (!header.opens && (header.channels > 1000 || header.channels < 0 || header.rate > 1.0e8))
            crafted.push_back (header);
    ASSERT_EQ (crafted.size(), 6u);
    juce::String items;
    for (std::size_t i = 0; i < crafted.size(); ++i)
    {
        const auto file = crafted_audio::write (home.getFile(), "crafted " + juce::String (i), crafted[i]);
        items << "<PlaylistItem start=\"00:00:00:00\" audioFile=\"" << file.getFileName()
              << "\" gain=\"+0.00 dB\" directOut=\"0\"/>";
    }
    start_jack();
    // The first start leads with a WAV header, the second with an AIFF one.
    for (const std::size_t first : {std::size_t{0}, std::size_t{3}})
    {
        SCOPED_TRACE (crafted[first].what);
        juce::StringArray lines;
        lines.addTokens (items.replace ("/><", "/>\n<"), "\n", "");
        juce::StringArray rotated;
        for (std::size_t i = 0; i < crafted.size(); ++i)
            rotated.add (lines[static_cast<int> ((first + i) % crafted.size())]);
        const auto playlist = home.getFile().getChildFile ("crafted.ORVNPlaylist");
        ASSERT_TRUE (playlist.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Playlist>" +
                                               rotated.joinIntoString ("") + "</Playlist>\n"));
        store_settings ({{"lastOpenedPlaylist", playlist.getFullPathName().toStdString()}});
        const auto id = start_program();
        ASSERT_TRUE (eventually ([] { return query_player().value_or (Player_reply{}).channels.size() == 6; }, 30s))
            << output ("program");
        const auto state = *query_player();
        EXPECT_EQ (state.channels, std::vector<int> (6, 0));
        EXPECT_EQ (state.durations, std::vector<float> (6, 0.0f));
        screenshot (id, first == 0 ? "player-page-cannot-open.png" : "player-page-cannot-open-aiff.png");

        juce::OSCSender osc;
        ASSERT_TRUE (osc.connect ("127.0.0.1", 1528));
        for (int track = 1; track < 6; ++track)
        {
            ASSERT_TRUE (osc.send ("/orvn/player/track", (juce::int32)track));
            // Replies come in the order asked: a pong after the track was handled.
            EXPECT_TRUE (eventually ([] { return answers(); }, 30s)) << "track " << track << "\n" << output ("program");
            ASSERT_TRUE (program->running()) << output ("program");
        }
        program->send_signal (SIGTERM);
        EXPECT_EQ (program->wait_for_exit (30s), 0) << output ("program");
        program.reset();

        juce::String logged;
        for (const auto& log :
             home.getFile().getChildFile (".config/ORVN/Logs").findChildFiles (juce::File::findFiles, false))
            logged << log.loadFileAsString();
        for (std::size_t i = 0; i < crafted.size(); ++i)
            EXPECT_TRUE (logged.contains (
                "cannot open " + home.getFile().getChildFile ("crafted " + juce::String (i)).getFullPathName()))
                << crafted[i].what;
    }
}

// Six items, each with an automation of a million entries that takes the program seconds to
// decode, skipped through by OSC faster than one decodes: the message thread waited up to a
// second for each decode, so pings went unanswered for as long as the skipping lasted, and
// decodes no longer wanted ran on and held back the one chosen last.
TEST_F (Player_program_test, skipping_items_whose_automations_decode_for_seconds_leaves_it_answering_and_plays_the_last)
{
    zk::orvane::model::SceneAutomation automation;
    auto& entries = automation.frames[0.0].diffs;
    for (int i = 0; i < 1'000'000; ++i)
    {
        zk::orvane::model::SourceDiff diff;
        diff.source_index = 0;
        if (i == 0)
        {
            diff.__set_name ("Voice");
            diff.__set_channel (0);
        }
        zk::orvane::model::CompactPosition position;
        position.__set_x (static_cast<int16_t> (i % 20000 - 10000));
        diff.__set_position (position);
        entries[i * 1.0e-5].push_back (diff);
    }
    const auto bytes = zk::encode_automation (automation);
    automation = {};
    juce::String items;
    for (int i = 0; i < 6; ++i)
    {
        const auto audio = home.getFile().getChildFile ("take " + juce::String (i) + ".wav");
        write_silence (audio, 1, 20.0);
        ASSERT_TRUE (audio.withFileExtension (".ORVNAutomation").replaceWithData (bytes.data(), bytes.size()));
        items << "<PlaylistItem start=\"00:00:0" << i << ":00\" audioFile=\"" << audio.getFileName()
              << "\" gain=\"+0.00 dB\" directOut=\"0\"/>";
    }
    const auto playlist = home.getFile().getChildFile ("takes.ORVNPlaylist");
    ASSERT_TRUE (
        playlist.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Playlist>" + items + "</Playlist>\n"));
    store_settings ({{"lastOpenedPlaylist", playlist.getFullPathName().toStdString()}});
    start_jack();
    start_program();
    ASSERT_TRUE (eventually ([] { return query_player().value_or (Player_reply{}).items == 6; }, 60s))
        << output ("program");

    Pinger pinger;
    juce::OSCSender osc;
    ASSERT_TRUE (osc.connect ("127.0.0.1", 1528));
    for (int i = 0; i < 12; ++i)
    {
        ASSERT_TRUE (osc.send ("/orvn/player/track", (juce::int32) (i % 6)));
        std::this_thread::sleep_for (120ms);
    }
    ASSERT_TRUE (osc.send ("/orvn/player/play"));
    // The last item chosen plays once its own automation is in: a million changes, which a
    // sanitized build on a loaded machine decodes in minutes.
    EXPECT_TRUE (eventually (
        []
        {
            const auto state = query_player();
            return state.has_value() && state->current == 5 && state->playing && state->position > 0.0f;
        },
        360s))
        << output ("program");
    pinger.stop();
    EXPECT_GT (pinger.sent.load(), 0);
    EXPECT_EQ (pinger.unanswered.load(), 0) << "of " << pinger.sent.load() << " pings";
    EXPECT_TRUE (program->running()) << output ("program");
}

// A playlist of a million items (a 54 MB file, within the reader's cap) as the last one
// opened: the program read it off the message thread but then copied, sorted and listed it
// there, and answered nothing for twenty seconds after its first pong.
TEST_F (Player_program_test, a_playlist_of_a_million_items_loads_while_it_keeps_answering)
{
    const auto tone = home.getFile().getChildFile ("tone.wav");
    write_silence (tone, 2, 1.0);
    const auto playlist = home.getFile().getChildFile ("million.ORVNPlaylist");
    {
        juce::FileOutputStream out (playlist);
        ASSERT_TRUE (out.openedOk());
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Playlist>\n";
        for (int i = 0; i < 1'000'000; ++i)
        {
            const orvn::Timecode start{static_cast<uint8_t> (i / 3600 % 24),
                                       static_cast<uint8_t> (i / 60 % 60),
                                       static_cast<uint8_t> (i % 60),
                                       0};
            out << "<PlaylistItem start=\"" << start.toString() << "\" audioFile=\"tone.wav\"/>\n";
        }
        out << "</Playlist>\n";
        ASSERT_TRUE (out.getStatus().wasOk());
    }
    store_settings ({{"lastOpenedPlaylist", playlist.getFullPathName().toStdString()}});
    start_jack();
    const auto id = start_program();
    ASSERT_TRUE (eventually ([] { return answers(); }, 60s)) << output ("program");

    Pinger pinger;
    // Loaded, and the facts of the items a reply lists read.
    EXPECT_TRUE (eventually (
        []
        {
            const auto state = query_player();
            return state.has_value() && state->items > 100 &&
                   std::all_of (state->durations.begin(), state->durations.end(), [] (float d) { return d > 0.0f; });
        },
        300s))
        << output ("program");
    pinger.stop();
    screenshot (id, "player-page-million-items.png");
    EXPECT_GT (pinger.sent.load(), 0);
    EXPECT_EQ (pinger.unanswered.load(), 0) << "of " << pinger.sent.load() << " pings";
}
