// The ORVN program itself, started as a user starts it: on the test's X display, in a
// network namespace of its own (see in_private_network.sh), with a temporary HOME and,
// where a device is wanted, a JACK server of the test's own with the dummy backend.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include <csignal>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_osc/juce_osc.h>
#include <unistd.h>
#include <zlib.h>

#include "Child_process.h"
#include "DSP/Player/Automation_codec.h"
#include "Desktop_windows.h"
#include "Plugin_peer.h"
#include "Program_home.h"
#include "Settings_file.h"
#include "common/Far_host.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_model/Model_serialisation.h"
#include "orvn_osc/OSCPacketDecoder.h"

using namespace std::chrono_literals;
using orvn_test::Child_process;
using orvn_test::eventually;
using orvn_test::newest_window;
using orvn_test::run_command;
using orvn_test::save_window_image;
using orvn_test::screen_size;
using orvn_test::Window_geometry;
using orvn_test::window_geometry;
using orvn_test::window_title;

namespace
{
using orvn_test::decode_settings_file;
using orvn_test::encode_settings_file;
using orvn_test::read_file;

// The framework's memory-block text: the byte count, ".", then six bits per character,
// least significant bit first.
std::string decode_memory_block_text (const std::string& text)
{
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    if (dot == std::string::npos || dot == 0)
        throw std::runtime_error ("no byte count");
    std::string bytes (std::stoul (text.substr (0, dot)), '\0');
    std::size_t bit = 0;
    for (const char c : text.substr (dot + 1))
    {
        const auto value = alphabet.find (c);
        if (value == std::string::npos)
            throw std::runtime_error ("not memory-block text");
        for (int k = 0; k < 6; ++k, ++bit)
            if ((value >> k & 1) != 0 && bit / 8 < bytes.size())
                bytes[bit / 8] = static_cast<char> (bytes[bit / 8] | 1 << (bit % 8));
    }
    return bytes;
}

// The speaker setup a decoded settings file stores as the processor's state.
zk::orvane::model::Speaker_setup stored_speaker_setup (const std::map<std::string, std::string>& stored)
{
    const auto bytes = decode_memory_block_text (stored.at ("processor_state"));
    return zk::orvane::model::from_memory<zk::orvane::model::Speaker_setup> (
        reinterpret_cast<const uint8_t*> (bytes.data()), static_cast<uint32_t> (bytes.size()));
}

const std::regex
    status_line (R"(^ORVN \| PRESET: DEFAULT ; XRuns: \d+ \| TC: \d\d:\d\d:\d\d:\d\d \| IPs: .* \| CPU: \d+%$)");
const std::string main_window = "^ORVN \\| ";

class Program_test : public orvn_test::Program_home_test
{
protected:
    void stop_processes() override
    {
        for (auto& program : programs)
            program->stop();
        for (auto& client : jack_clients)
            client->stop();
        if (jackd != nullptr)
            jackd->stop (jackd_grace);
    }

    // Its clients get five seconds, not half a second, before the server drops them as too
    // slow: a loaded test machine is not a late program. Asked to stop, it may wait that long
    // for a client, so it gets longer than that before it is killed.
    static constexpr auto jackd_grace = std::chrono::seconds (15);

    void start_jack (int inputs = 16, int outputs = 16)
    {
        if (jackd != nullptr)
            jackd->stop (jackd_grace);
        jackd = orvn_test::start_dummy_jack (
            jack_server, inputs, outputs, log_file ("jackd").getFullPathName().toStdString());
        ASSERT_NE (jackd, nullptr) << read_file (log_file ("jackd"));
    }

    // Starts ORVN; its output goes to <name>.log in HOME.
    Child_process& start_program (const std::string& name,
                                  const std::vector<std::string>& arguments = {},
                                  const std::vector<std::string>& environment = {})
    {
        std::vector<std::string> command{ORVN_PROGRAM};
        command.insert (command.end(), arguments.begin(), arguments.end());
        std::vector<std::string> changes{"HOME=" + home.getFile().getFullPathName().toStdString(),
                                         "XDG_CONFIG_HOME",
                                         "JACK_DEFAULT_SERVER=" + jack_server,
                                         "JACK_NO_START_SERVER=1",
                                         "TZ=UTC"};
        changes.insert (changes.end(), environment.begin(), environment.end());
        programs.push_back (
            std::make_unique<Child_process> (command, changes, log_file (name).getFullPathName().toStdString()));
        return *programs.back();
    }

    enum class With_device
    {
        any,
        running
    };

    // Waits for the main window of the program started as `name` to show its title and, when
    // asked, for its device to run (the title no longer says NO AUDIO DEVICE); `id` is the window's.
    testing::AssertionResult
    main_window_shown (std::string& id, const std::string& name, With_device device = With_device::any)
    {
        if (!eventually ([&] { return window_title (id = newest_window (main_window)).starts_with ("ORVN | "); }, 30s))
            return testing::AssertionFailure() << "no main window\n" << output (name);
        if (device == With_device::running &&
            !eventually ([&] { return !window_title (id).ends_with (" | NO AUDIO DEVICE"); }, 30s))
            return testing::AssertionFailure() << window_title (id);
        return testing::AssertionSuccess();
    }

    // A JACK client of the test's own (a patchbay's peer), its output in <name>.log.
    Child_process& start_jack_client (const std::string& name, std::vector<std::string> command)
    {
        jack_clients.push_back (std::make_unique<Child_process> (
            command,
            std::vector<std::string>{"JACK_DEFAULT_SERVER=" + jack_server, "JACK_NO_START_SERVER=1"},
            log_file (name).getFullPathName().toStdString()));
        return *jack_clients.back();
    }

    // Every link of the server, as "from -> to", as a patchbay lists them.
    std::set<std::string> links() const
    {
        // Each link is listed under both its ends, and a port's properties follow its links:
        // the links under an output port are kept.
        std::set<std::string> result;
        std::istringstream lines (run_command ({"jack_lsp", "-s", jack_server, "-c", "-p"}));
        std::vector<std::string> peers;
        std::string port;
        for (std::string line; std::getline (lines, line);)
        {
            if (line.empty())
                continue;
            if (line.front() == '\t')
            {
                if (line.find ("properties: output") != std::string::npos)
                    for (const auto& peer : peers)
                        result.insert (port + " -> " + peer);
                peers.clear();
            }
            else if (line.front() == ' ')
                peers.push_back (line.substr (line.find_first_not_of (' ')));
            else
                port = line;
        }
        return result;
    }

    void link (const std::string& from, const std::string& to, bool linked)
    {
        int status = -1;
        run_command ({linked ? "jack_connect" : "jack_disconnect", "-s", jack_server, from, to}, &status);
        ASSERT_EQ (status, 0) << from << " -> " << to;
    }

    void store_settings (const std::map<std::string, std::string>& pairs)
    {
        const auto packed = encode_settings_file (pairs);
        ASSERT_TRUE (settings_file().getParentDirectory().createDirectory());
        ASSERT_TRUE (settings_file().replaceWithData (packed.data(), packed.size()));
    }

    bool has_crash_record() const
    {
        const auto crashes = home.getFile().getChildFile (".config/ORVN/Crashes");
        return crashes.containsSubDirectories() || crashes.getNumberOfChildFiles (juce::File::findFiles) > 0;
    }

    std::string output (const std::string& name) const { return read_file (log_file (name)); }
    juce::File settings_file() const { return home.getFile().getChildFile (".config/ORVN/ORVN.settings"); }

    // The root window's children, bottom first (xwininfo lists the topmost first).
    static std::vector<unsigned long> stacking_order()
    {
        std::vector<unsigned long> ids;
        std::istringstream lines (run_command ({"xwininfo", "-root", "-children"}));
        for (std::string line; std::getline (lines, line);)
            if (const auto start = line.find ("0x");
                start != std::string::npos && line.find ("children") == std::string::npos)
                ids.insert (ids.begin(), std::stoul (line.substr (start), nullptr, 16));
        return ids;
    }

    // Saved when ORVN_SCREENSHOT_DIR names a folder.
    static void screenshot (const std::string& name)
    {
        const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR");
        if (folder != nullptr && *folder != '\0')
            run_command ({"import", "-window", "root", std::string (folder) + "/" + name});
    }

    static void press_ctrl_q (const std::string& id) { press (id, "ctrl+q"); }

    // Closes the warning boxes once one shows, as a user reads and closes them: by Return.
    static void dismiss_warnings()
    {
        ASSERT_TRUE (eventually ([&] { return !newest_window ("^Error$").empty(); }, 30s));
        EXPECT_TRUE (eventually (
            [&]
            {
                const auto box = newest_window ("^Error$");
                if (!box.empty())
                    press (box, "Return");
                return newest_window ("^Error$").empty();
            },
            30s));
    }

    // Ctrl+Q, pressed again while the program still runs: a loaded virtual display can drop a
    // key, and a second quit changes nothing once the first is under way. The exit status.
    static std::optional<int> quit_by_keys (Child_process& program, const std::string& id)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            press_ctrl_q (id);
            if (const auto status = program.wait_for_exit (attempt < 2 ? 15s : 30s))
                return status;
        }
        return std::nullopt;
    }

    static void press (const std::string& id, const std::string& keys)
    {
        run_command ({"xdotool", "windowfocus", "--sync", id});
        run_command ({"xdotool", "key", "--clearmodifiers", keys});
    }

    // The whole screen as the user sees it.
    juce::Image screen_image() const
    {
        const auto shot = home.getFile().getChildFile ("screen.png");
        run_command ({"import", "-window", "root", shot.getFullPathName().toStdString()});
        return juce::ImageFileFormat::loadFrom (shot);
    }

    // The kiosk toggle in the window's lower-left corner: the centre of the pixels of its
    // face there (the theme's blue accent), in screen coordinates; none when it is not to
    // be seen.
    std::optional<juce::Point<int>> kiosk_toggle (const Window_geometry& window) const
    {
        const auto image = screen_image();
        if (!image.isValid())
            return std::nullopt;
        juce::Rectangle<int> found;
        int count = 0;
        for (int y = std::max (0, window.y + window.height - 160); y < window.y + window.height; ++y)
            for (int x = std::max (0, window.x); x < window.x + 50; ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // Blue, lighter while it is hovered or the window is inactive.
                if (pixel.getBlue() > pixel.getRed() + 50 && pixel.getBlue() > pixel.getGreen() + 25)
                {
                    found = count == 0 ? juce::Rectangle<int> (x, y, 1, 1)
                                       : found.getUnion (juce::Rectangle<int> (x, y, 1, 1));
                    ++count;
                }
            }
        if (count < 100)
            return std::nullopt;
        return found.getCentre();
    }

    static void click_at (juce::Point<int> point)
    {
        run_command ({"xdotool", "mousemove", "--sync", std::to_string (point.x), std::to_string (point.y)});
        run_command ({"xdotool", "click", "1"});
    }

    // One name for every run: each test runs in a /dev/shm of its own, and JACK keeps only
    // eight names on a machine.
    std::string jack_server = "orvn_test";
    std::unique_ptr<Child_process> jackd;
    std::vector<std::unique_ptr<Child_process>> jack_clients;
    std::vector<std::unique_ptr<Child_process>> programs;
};

} // namespace

TEST_F (Program_test, with_jack_it_starts_quits_on_ctrl_q_stores_its_state_and_restores_it_next_time)
{
    start_jack();
    auto& first = start_program ("first");
    std::string id;
    ASSERT_TRUE (main_window_shown (id, "first"));
    juce::Thread::sleep (1000);
    EXPECT_TRUE (std::regex_match (window_title (id), status_line)) << window_title (id);
    const auto placed = window_geometry (id);
    const auto display = screen_size();
    EXPECT_EQ (placed.width, 1050);
    EXPECT_EQ (placed.height, 850);
    EXPECT_EQ (placed.x, (display.width - 1050) / 2);
    EXPECT_EQ (placed.y, (display.height - 850) / 2);
    EXPECT_NE (output ("first").find ("Loading default Speaker Setup"), std::string::npos) << output ("first");
    screenshot ("main-window-jack.png");

    // Moved by the user, so the next start shows it was read back.
    run_command ({"xdotool", "windowmove", "--sync", id, "120", "90"});
    ASSERT_TRUE (eventually ([&] { return window_geometry (id).x == 120 && window_geometry (id).y == 90; }, 30s));
    EXPECT_EQ (quit_by_keys (first, id), 0) << output ("first");
    EXPECT_FALSE (home.getFile().getChildFile (".config/ORVN/Crashes").containsSubDirectories());
    EXPECT_EQ (home.getFile().getChildFile (".config/ORVN/Crashes").getNumberOfChildFiles (juce::File::findFiles), 0);

    auto stored = decode_settings_file (read_file (settings_file()));
    ASSERT_EQ (stored.count ("processor_state"), 1u);
    EXPECT_EQ (stored_speaker_setup (stored), zk::orvane::model::get_default_speaker_setup());
    const auto device = juce::parseXML (juce::String (stored["saved_device_state"]));
    ASSERT_NE (device, nullptr) << stored["saved_device_state"];
    EXPECT_EQ (device->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (device->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_EQ (stored["main_window_bounds"], "120 90 1050 850");

    auto& second = start_program ("second");
    ASSERT_TRUE (main_window_shown (id, "second"));
    juce::Thread::sleep (1000);
    const auto restored = window_geometry (id);
    EXPECT_EQ (restored.x, 120);
    EXPECT_EQ (restored.y, 90);
    EXPECT_FALSE (window_title (id).ends_with ("NO AUDIO DEVICE")) << window_title (id);
    EXPECT_EQ (output ("second").find ("Loading default Speaker Setup"), std::string::npos) << output ("second");
    EXPECT_EQ (quit_by_keys (second, id), 0) << output ("second");
    const auto again = decode_settings_file (read_file (settings_file()));
    EXPECT_EQ (again.at ("processor_state"), stored["processor_state"]);
    EXPECT_EQ (again.at ("saved_device_state"), stored["saved_device_state"]);
}

TEST_F (Program_test, a_second_instance_runs_on_and_says_the_link_and_osc_ports_are_taken)
{
    start_jack();
    start_program ("first");
    std::string first_id;
    ASSERT_TRUE (eventually ([&] { return !(first_id = newest_window (main_window)).empty(); }, 30s))
        << output ("first");
    auto& second = start_program ("second");
    ASSERT_TRUE (eventually (
        [&] { return output ("second").find ("Plug-in link: bind on 0.0.0.0:1528 failed") != std::string::npos; }, 30s))
        << output ("second");
    EXPECT_NE (output ("second").find ("OSC server: cannot bind UDP 0.0.0.0:1528"), std::string::npos)
        << output ("second");
    // The warning box is a window of its own above both main windows, and the program goes on.
    std::string box;
    EXPECT_TRUE (eventually ([&] { return !(box = newest_window ("^Error$")).empty(); }, 30s));
    std::string second_id;
    ASSERT_TRUE (eventually (
        [&]
        {
            second_id = newest_window (main_window);
            return !second_id.empty() && second_id != first_id;
        },
        30s));
    std::vector<unsigned long> order;
    const auto position = [&] (const std::string& id)
    { return std::find (order.begin(), order.end(), std::stoul (id)) - order.begin(); };
    EXPECT_TRUE (eventually (
        [&]
        {
            order = stacking_order();
            return position (box) > position (second_id) && position (box) > position (first_id);
        },
        30s))
        << "box " << box << ", first " << first_id << ", second " << second_id;
    // Each start of the device meets the taken link port again; one box per taken port.
    EXPECT_TRUE (eventually (
        [&]
        {
            std::istringstream boxes (run_command ({"xdotool", "search", "--name", "^Error$"}));
            return std::distance (std::istream_iterator<std::string> (boxes), std::istream_iterator<std::string>()) ==
                   2;
        },
        30s));
    EXPECT_TRUE (second.running());
    EXPECT_TRUE (programs[0]->running());
    std::istringstream ids (run_command ({"xdotool", "search", "--name", main_window}));
    EXPECT_EQ (std::distance (std::istream_iterator<std::string> (ids), std::istream_iterator<std::string>()), 2);
    screenshot ("second-instance.png");
}

TEST_F (Program_test, without_a_device_it_runs_with_a_note_in_its_title_logs_little_and_takes_a_server_started_later)
{
    auto& program = start_program ("program");
    std::string id;
    ASSERT_TRUE (eventually (
        [&] { return window_title (id = newest_window (main_window)).ends_with (" | NO AUDIO DEVICE"); }, 30s))
        << output ("program");
    screenshot ("main-window-no-device.png");
    // Five retries of the device: what each of them would report is written once.
    juce::Thread::sleep (5000);
    EXPECT_TRUE (program.running());
    const auto text = output ("program");
    const auto lines = std::count (text.begin(), text.end(), '\n');
    EXPECT_LE (lines, 12) << text;
    std::cout << "Lines written without a device: " << lines << std::endl;
    // A user who starts it from the desktop sees no stderr: its lines are in the run's log too.
    const auto logs =
        home.getFile().getChildFile (".config/ORVN/Logs").findChildFiles (juce::File::findFiles, false, "*.log");
    ASSERT_EQ (logs.size(), 1);
    const auto logged = read_file (logs[0]);
    EXPECT_NE (logged.find ("\r\nNo audio device: running without one until it appears\r\n"), std::string::npos)
        << logged;
    EXPECT_NE (text.find ("No audio device: running without one until it appears\n"), std::string::npos) << text;

    // Without a device the link and OSC still serve: a plug-in's claim is answered (there
    // are no input channels to give it yet), a remote gets its pong.
    {
        networking::testing::Plugin_peer plugin (1528);
        plugin.claim (0);
        EXPECT_TRUE (eventually (
            [&]
            {
                for (const auto& call : plugin.calls())
                    if (call.method == "post_set_source_channel_result")
                        return true;
                return false;
            },
            30s));
        for (const auto& call : plugin.calls())
            std::cout << "Plug-in got " << call.method << " " << call.result << " " << call.text << std::endl;
    }
    {
        juce::DatagramSocket remote;
        ASSERT_TRUE (remote.bindToPort (0, "127.0.0.1"));
        const std::string ping ("/orvn/ping\0\0,i\0\0\0\0\x30\x39", 20);
        const std::string pong ("/orvn/pong\0\0,i\0\0\0\0\x30\x39", 20);
        ASSERT_EQ (remote.write ("127.0.0.1", 1528, ping.data(), static_cast<int> (ping.size())), 20);
        ASSERT_EQ (remote.waitUntilReady (true, 5000), 1);
        char reply[64] = {};
        juce::String from;
        int from_port = 0;
        const auto got = remote.read (reply, sizeof (reply), false, from, from_port);
        EXPECT_EQ (std::string (reply, static_cast<std::size_t> (std::max (got, 0))), pong);
        EXPECT_EQ (from_port, 1528);
    }

    start_jack();
    const auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE (eventually ([&] { return !window_title (id).ends_with (" | NO AUDIO DEVICE"); }, 30s))
        << window_title (id);
    std::cout
        << "JACK server taken after "
        << std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - since).count()
        << " ms" << std::endl;
}

// The PRESETS page as a user meets it: the first start makes DEFAULT and shows it; a click on
// another preset starts the program anew with it, in the same settings subfolder.
TEST_F (Program_test, a_click_on_a_preset_restarts_the_program_with_it_in_the_same_settings_subfolder)
{
    auto& first = start_program ("first", {"--settings-subfolder=show-a"});
    std::string id;
    // The program sizes and places its window after it has made it, and shows the status line
    // once it runs: a size given before then would be replaced by the program's own.
    ASSERT_TRUE (eventually (
        [&]
        {
            id = newest_window (main_window, orvn_test::Which_windows::mapped);
            return !id.empty() && window_title (id).starts_with ("ORVN | ");
        },
        30s))
        << output ("first");
    // Wide enough for the whole name beside "NO AUDIO DEVICE".
    run_command ({"xdotool", "windowsize", "--sync", id, "1500", "900"});
    ASSERT_TRUE (eventually ([&] { return window_title (id).starts_with ("ORVN | PRESET: DEFAULT "); }, 30s))
        << window_title (id) << output ("first");
    const auto presets = home.getFile().getChildFile (".config/ORVN/show-a/Presets");
    const auto stored_default = presets.getChildFile ("DEFAULT.ORVNSettings");
    ASSERT_TRUE (stored_default.existsAsFile()) << output ("first");
    auto live = decode_settings_file (read_file (stored_default));
    EXPECT_EQ (live["presetName"], "DEFAULT");
    live["presetName"] = "Live";
    const auto packed = encode_settings_file (live);
    ASSERT_TRUE (presets.getChildFile ("Live.ORVNSettings").replaceWithData (packed.data(), packed.size()));

    // The grid asks ten times a second; DEFAULT, the current one, is white, Live beside it
    // in the accent colour. Its top left corner is the first accent pixel right of the tabs.
    const auto shot = home.getFile().getChildFile ("grid.png");
    juce::Point<int> target;
    ASSERT_TRUE (eventually (
        [&]
        {
            save_window_image (id, shot.getFullPathName().toStdString());
            const auto image = juce::ImageFileFormat::loadFrom (shot);
            if (!image.isValid())
                return false;
            // The page's outline is in the accent colour too: a button is a solid block of it.
            const auto accent_block = [&] (int x, int y)
            {
                for (int dy = 0; dy <= 40; dy += 10)
                    for (int dx = 0; dx <= 40; dx += 10)
                        if (image.getPixelAt (x + dx, y + dy).getARGB() != 0xff2bc27c)
                            return false;
                return true;
            };
            for (int y = 0; y < image.getHeight() / 2; ++y)
                for (int x = image.getWidth() / 8; x < image.getWidth(); ++x)
                    if (accent_block (x, y))
                    {
                        target = {x + 20, y + 20};
                        return true;
                    }
            return false;
        },
        10s))
        << output ("first");
    screenshot ("presets-grid.png");
    std::cout << "Clicking at " << target.x << ", " << target.y << " of the window" << std::endl;
    run_command ({"xdotool", "mousemove", "--window", id, std::to_string (target.x), std::to_string (target.y)});
    run_command ({"xdotool", "click", "1"});

    EXPECT_EQ (first.wait_for_exit (15s), 0) << output ("first");
    std::string next;
    ASSERT_TRUE (eventually (
        [&] { return window_title (next = newest_window (main_window)).starts_with ("ORVN | PRESET: Live "); }, 30s))
        << window_title (next) << output ("first");
    const auto pid = run_command ({"xdotool", "getwindowpid", next});
    const auto command_line = read_file (juce::File ("/proc/" + juce::String (pid).trim() + "/cmdline"));
    EXPECT_NE (command_line.find ("--settings-subfolder=show-a"), std::string::npos) << command_line;
    EXPECT_EQ (decode_settings_file (read_file (home.getFile().getChildFile (".config/ORVN/show-a/ORVN.settings")))
                   .at ("presetName"),
               "Live");
    press_ctrl_q (next);
    EXPECT_TRUE (eventually ([&] { return newest_window (main_window).empty(); }, 15s));
}

// A server restarted while the program runs takes clients before its "system" ports exist;
// the program waits for them instead of warning, so Ctrl+Q still reaches the window.
TEST_F (Program_test, a_server_that_goes_and_comes_back_is_followed_and_the_stored_setup_and_device_stay)
{
    start_jack();
    auto& program = start_program ("program");
    std::string id;
    ASSERT_TRUE (main_window_shown (id, "program", With_device::running));

    // The server goes and comes back: the note follows it, and the setup and device stay stored.
    jackd->stop (jackd_grace);
    EXPECT_TRUE (eventually ([&] { return window_title (id).ends_with (" | NO AUDIO DEVICE"); }, 30s))
        << window_title (id);
    // A few retries of the device meet no server: what libjack says of it is written once.
    juce::Thread::sleep (3000);
    const auto text = output ("program");
    std::size_t said = 0;
    for (auto at = text.find ("Cannot connect to server socket"); at != std::string::npos;
         at = text.find ("Cannot connect to server socket", at + 1))
        ++said;
    EXPECT_LE (said, 1u) << text;
    start_jack();
    EXPECT_TRUE (eventually ([&] { return !window_title (id).ends_with (" | NO AUDIO DEVICE"); }, 30s))
        << window_title (id);
    EXPECT_EQ (quit_by_keys (program, id), 0) << output ("program");
    auto stored = decode_settings_file (read_file (settings_file()));
    EXPECT_EQ (stored_speaker_setup (stored), zk::orvane::model::get_default_speaker_setup());
    const auto device = juce::parseXML (juce::String (stored["saved_device_state"]));
    ASSERT_NE (device, nullptr) << stored["saved_device_state"];
    EXPECT_EQ (device->getStringAttribute ("audioOutputDeviceName"), "system");
}

// Restarted twice in quick succession, a server under load reports the links of the program's
// outputs only after its device started: the setup is applied all the same, with no refusal.
TEST_F (Program_test,
        a_server_restarted_twice_in_quick_succession_gets_the_setup_once_the_outputs_link_without_a_refusal)
{
    start_jack();
    auto& program = start_program ("program");
    std::string id;
    ASSERT_TRUE (main_window_shown (id, "program", With_device::running));

    start_jack();
    juce::Thread::sleep (300);
    start_jack();
    const std::set<std::string> outputs{"ORVN:out_1 -> system:playback_1", "ORVN:out_2 -> system:playback_2"};
    EXPECT_TRUE (eventually (
        [&]
        {
            const auto now = links();
            return std::includes (now.begin(), now.end(), outputs.begin(), outputs.end()) &&
                   !window_title (id).ends_with (" | NO AUDIO DEVICE");
        },
        30s))
        << window_title (id);
    // The device is shown as back once it is taken, and the setup was applied as it was taken.
    EXPECT_EQ (quit_by_keys (program, id), 0) << output ("program");
    const auto text = output ("program");
    EXPECT_EQ (text.find ("Not enough output channels"), std::string::npos) << text;
    EXPECT_EQ (text.find ("it is not applied"), std::string::npos) << text;
    const auto stored = decode_settings_file (read_file (settings_file()));
    ASSERT_EQ (stored.count ("processor_state"), 1u) << text;
    EXPECT_EQ (stored_speaker_setup (stored), zk::orvane::model::get_default_speaker_setup());
}

// The last show stored a device choice of eight outputs and an eight-speaker setup. A server
// with two outputs, at the next start or restarted so while the program runs, is taken: the
// setup says it needs more outputs, and nothing stored is lost, so a server with eight
// outputs plays the eight speakers again.
TEST_F (Program_test, a_server_with_fewer_outputs_than_the_last_show_is_taken_and_the_stored_setup_waits_for_more)
{
    auto eight = zk::orvane::model::get_default_speaker_setup();
    auto& speakers = eight.groups.at (0).speakers;
    const auto model_speaker = speakers.front();
    speakers.clear();
    for (int k = 0; k < 8; ++k)
    {
        auto speaker = model_speaker;
        speaker.name = "Ring " + std::to_string (k + 1);
        speaker.position.__set_x (std::cos (k * juce::MathConstants<double>::twoPi / 8.0));
        speaker.position.__set_y (std::sin (k * juce::MathConstants<double>::twoPi / 8.0));
        speaker.output_channel = k;
        speakers.push_back (speaker);
    }
    const auto eight_bytes = zk::orvane::model::to_string (eight);
    const auto eight_text = juce::MemoryBlock (eight_bytes.data(), eight_bytes.size()).toBase64Encoding().toStdString();
    const std::string eight_outputs = "11111111";
    store_settings ({{"processor_state", eight_text},
                     {"saved_device_state",
                      R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" )"
                      R"(audioDeviceInChans="1111111111111111" audioDeviceOutChans=")" +
                          eight_outputs + R"("/>)"}});
    const auto ours = [&] (int outputs)
    {
        std::set<std::string> wanted;
        for (int k = 1; k <= outputs; ++k)
            wanted.insert ("ORVN:out_" + std::to_string (k) + " -> system:playback_" + std::to_string (k));
        return wanted;
    };
    const auto links_include = [&] (const std::set<std::string>& wanted)
    {
        const auto now = links();
        return std::includes (now.begin(), now.end(), wanted.begin(), wanted.end());
    };
    const auto nothing_stored_is_lost = [&] (const std::string& name)
    {
        auto stored = decode_settings_file (read_file (settings_file()));
        EXPECT_EQ (stored["processor_state"], eight_text) << name;
        const auto device = juce::parseXML (juce::String (stored["saved_device_state"]));
        ASSERT_NE (device, nullptr) << name << ": " << stored["saved_device_state"];
        EXPECT_EQ (device->getStringAttribute ("audioDeviceOutChans"), juce::String (eight_outputs)) << name;
    };

    // A start on a server of two outputs.
    start_jack (16, 2);
    std::string id;
    // Two outputs play and the setup says it needs more; its warning is closed as a user closes
    // it, and the quit stores nothing less than before.
    const auto refused_then_quit = [&] (Child_process& program, const std::string& name)
    {
        EXPECT_TRUE (eventually ([&] { return links_include (ours (2)); }, 30s));
        EXPECT_TRUE (
            eventually ([&] { return output (name).find ("Not enough output channels") != std::string::npos; }, 30s))
            << output (name);
        screenshot ("fewer-outputs-than-the-last-show-" + name + ".png");
        dismiss_warnings();
        EXPECT_EQ (quit_by_keys (program, id), 0) << output (name);
        nothing_stored_is_lost (name);
    };
    auto& small = start_program ("small");
    ASSERT_TRUE (main_window_shown (id, "small", With_device::running)) << output ("small");
    refused_then_quit (small, "small");

    // The next start on eight outputs plays the eight speakers.
    start_jack (16, 8);
    auto& full = start_program ("full");
    ASSERT_TRUE (main_window_shown (id, "full", With_device::running)) << output ("full");
    EXPECT_TRUE (eventually ([&] { return links_include (ours (8)); }, 30s)) << output ("full");
    EXPECT_EQ (output ("full").find ("Not enough output channels"), std::string::npos) << output ("full");

    // The server shrinks while the program runs: it is followed as well.
    jackd->stop (jackd_grace);
    EXPECT_TRUE (eventually ([&] { return window_title (id).ends_with (" | NO AUDIO DEVICE"); }, 30s))
        << window_title (id);
    start_jack (16, 2);
    EXPECT_TRUE (eventually ([&] { return !window_title (id).ends_with (" | NO AUDIO DEVICE"); }, 30s))
        << window_title (id) << "\n"
        << output ("full");
    refused_then_quit (full, "full");

    // And eight outputs again: all eight speakers play.
    start_jack (16, 8);
    auto& again = start_program ("again");
    ASSERT_TRUE (main_window_shown (id, "again", With_device::running)) << output ("again");
    EXPECT_TRUE (eventually ([&] { return links_include (ours (8)); }, 30s)) << output ("again");
    EXPECT_EQ (quit_by_keys (again, id), 0) << output ("again");
    EXPECT_EQ (output ("again").find ("Not enough output channels"), std::string::npos) << output ("again");
    nothing_stored_is_lost ("a start on eight outputs");
}

// A patchbay's links belong to the user: undoing one of them, or making another, changes no
// other link, never re-opens the program's JACK client, and leaves a custom setup as stored.
TEST_F (Program_test, links_made_in_a_patchbay_stay_as_made_and_a_stored_custom_setup_stays_byte_for_byte)
{
    auto custom = zk::orvane::model::get_default_speaker_setup();
    for (auto& speaker : custom.groups.at (0).speakers)
    {
        speaker.name = "Custom " + speaker.name;
        speaker.gain = 0.5;
    }
    const auto custom_bytes = zk::orvane::model::to_string (custom);
    const auto custom_text = juce::MemoryBlock (custom_bytes.data(), custom_bytes.size()).toBase64Encoding();
    store_settings ({{"processor_state", custom_text.toStdString()}});

    start_jack();
    start_jack_client ("events", {"stdbuf", "-oL", "jack_evmon"});
    // The monitor must see the program's client arrive: on a loaded machine it may connect
    // later than the program. A listing is a client of its own, which it reports once it is there.
    ASSERT_TRUE (eventually (
        [&]
        {
            run_command ({"jack_lsp", "-s", jack_server});
            return output ("events").find ("Client lsp registered") != std::string::npos;
        },
        30s))
        << output ("events");
    auto& program = start_program ("program");
    std::string id;
    ASSERT_TRUE (main_window_shown (id, "program", With_device::running));

    // A plug-in connected meanwhile: a restart of the engine would drop its connection.
    networking::testing::Plugin_peer plugin (1528);
    plugin.claim (0);
    ASSERT_TRUE (eventually (
        [&]
        {
            for (const auto& call : plugin.calls())
                if (call.method == "post_set_source_channel_result")
                    return true;
            return false;
        },
        30s));

    start_jack_client ("gen", {"jack_metro", "-n", "gen", "-b", "120"});
    const std::string gen = "gen:120_bpm";
    ASSERT_TRUE (eventually ([&] { return run_command ({"jack_lsp", "-s", jack_server, gen}).find (gen) == 0; }, 30s));
    const auto input = [] (int n) { return "ORVN:in_" + std::to_string (n); };
    for (int n = 1; n <= 8; ++n)
        link (gen, input (n), true);
    auto expected = links();
    ASSERT_EQ (expected.count (gen + " -> " + input (7)), 1u);
    ASSERT_EQ (expected.count ("system:capture_5 -> " + input (5)), 1u);

    // Twenty changes, one after the other, as a user makes them.
    const auto change = [&] (const std::string& from, const std::string& to, bool linked)
    {
        link (from, to, linked);
        if (linked)
            expected.insert (from + " -> " + to);
        else
            expected.erase (from + " -> " + to);
    };
    change (gen, input (7), false);
    change ("system:capture_5", input (5), false);
    for (int n = 9; n <= 14; ++n)
        change (gen, input (n), true);
    for (int n = 1; n <= 6; ++n)
        change (gen, input (n), false);
    for (int n = 1; n <= 6; ++n)
        change (gen, input (n), true);
    // Whatever the program does about them happens within a fraction of a second.
    EXPECT_TRUE (eventually ([&] { return links() == expected; }, 30s));
    EXPECT_FALSE (eventually ([&] { return links() != expected; }, 3s));
    EXPECT_EQ (links(), expected);
    EXPECT_EQ (output ("program").find ("using default speaker setup"), std::string::npos) << output ("program");
    EXPECT_FALSE (plugin.closed_by_renderer());

    EXPECT_EQ (quit_by_keys (program, id), 0) << output ("program");
    // Counted from the links on: a loaded machine may make the program try its device more
    // than once while it starts, before any link exists.
    const auto events = output ("events");
    const auto links_made = events.find ("Client gen registered");
    ASSERT_NE (links_made, std::string::npos) << events;
    EXPECT_NE (events.rfind ("Client ORVN registered", links_made), std::string::npos) << events;
    EXPECT_EQ (events.find ("Client ORVN registered", links_made), std::string::npos) << events;
    EXPECT_EQ (decode_settings_file (read_file (settings_file())).at ("processor_state"), custom_text.toStdString());
}

// A `kill`, a service manager or a log-out ends the program as its quit command does.
TEST_F (Program_test, sigterm_and_sighup_quit_as_the_quit_command_does_and_the_session_is_saved)
{
    start_jack();
    for (const int signal_number : {SIGTERM, SIGHUP})
    {
        const auto name = std::string ("signal-") + std::to_string (signal_number);
        settings_file().deleteFile();
        auto& program = start_program (name);
        std::string id;
        // Its device running: a device let go under load leaves the setup waiting, and nothing to save.
        ASSERT_TRUE (main_window_shown (id, name, With_device::running));
        program.send_signal (signal_number);
        EXPECT_EQ (program.wait_for_exit (15s), 0) << name << "\n" << output (name);
        EXPECT_TRUE (eventually ([&] { return newest_window (main_window).empty(); }, 30s));
        const auto stored = decode_settings_file (read_file (settings_file()));
        EXPECT_EQ (stored.count ("main_window_bounds"), 1u) << name;
        EXPECT_EQ (stored.count ("processor_state"), 1u) << name;
        EXPECT_FALSE (has_crash_record()) << name;
    }
}

// Plug-in sessions that end as they do in a show (a DAW that crashes, a host that drops off
// the network, a plug-in that takes the channel another one left), then a quit: the program
// ends as usual, and the next start has no crash to ask about.
TEST_F (Program_test, plug_in_sessions_that_ended_leave_a_clean_quit_without_a_crash_record)
{
    using networking::testing::Plugin_peer;
    namespace model = zk::orvane::model;
    start_jack();
    auto& program = start_program ("program");
    std::string id;
    ASSERT_TRUE (main_window_shown (id, "program", With_device::running));

    // Whether the plug-in got the channel (a device restart meanwhile would drop it).
    const auto claimed = [] (Plugin_peer& plugin, int channel)
    {
        const auto before = plugin.call_count();
        plugin.claim (channel);
        return eventually (
            [&]
            {
                const auto calls = plugin.calls();
                for (auto i = before; i < calls.size(); ++i)
                    if (calls[i].method == "post_set_source_channel_result")
                        return calls[i].result == model::Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED;
                return false;
            },
            60s);
    };
    // The channels held, as the plug-in last heard of them.
    const auto held = [] (const Plugin_peer& plugin)
    {
        std::set<int> channels;
        for (const auto& call : plugin.calls())
            if (call.method == "post_source_states")
            {
                channels.clear();
                for (const auto& source : call.sources)
                    channels.insert (source.channel);
            }
        return channels;
    };
    // Moves at 10 Hz (the waits look every 100 ms), as a DAW plays automation.
    int moves = 0;
    const auto move = [&moves] (Plugin_peer& plugin, int channel)
    {
        model::SourceDiff diff;
        diff.source_index = static_cast<int16_t> (channel);
        model::Position position;
        position.x = 0.01 * (++moves % 100);
        diff.__set_full_position (position);
        plugin.renderer().apply_source_diff (diff);
    };
    const auto channel_held_by_others = [&] (Plugin_peer& watcher, int channel, bool holds)
    {
        return eventually (
            [&]
            {
                move (watcher, 0);
                return held (watcher).count (channel) == (holds ? 1u : 0u);
            },
            60s);
    };

    Plugin_peer watcher (1528);
    ASSERT_TRUE (claimed (watcher, 0)) << output ("program");

    // A plug-in on a host that drops off the network: only the keepalive ends its session.
    // It hears nothing from the renderer, so no unanswered data ends it sooner.
    Far_host far;
    if (far.failure().empty())
    {
        int fd = -1;
        far.run ([&] { fd = networking::testing::connect_to (Far_host::near_address, 1528); });
        ASSERT_GE (fd, 0);
        Plugin_peer far_plugin (Plugin_peer::Connected{fd});
        ASSERT_TRUE (claimed (far_plugin, 2));
        far_plugin.renderer().set_source_subscribe_to_scene_updates (false);
        ASSERT_TRUE (channel_held_by_others (watcher, 2, true));
        ASSERT_TRUE (far.remove_address());
        far_plugin.abort();
        EXPECT_TRUE (channel_held_by_others (watcher, 2, false)) << output ("program");
        EXPECT_NE (output ("program").find (std::string (Far_host::far_address) + ":"), std::string::npos);
        EXPECT_NE (output ("program").find ("Connection timed out"), std::string::npos) << output ("program");
    }
    else
        std::cout << "no far host (" << far.failure() << "): no session ended by the keepalive" << std::endl;

    // A plug-in that moves its source and leaves.
    {
        Plugin_peer leaving (1528);
        ASSERT_TRUE (claimed (leaving, 1));
        ASSERT_TRUE (channel_held_by_others (watcher, 1, true));
        move (leaving, 1);
        leaving.close();
    }
    EXPECT_TRUE (channel_held_by_others (watcher, 1, false)) << output ("program");

    // The next one takes the channel it left, and its DAW crashes while it moves the source.
    auto crashing = std::make_unique<Plugin_peer> (1528);
    ASSERT_TRUE (claimed (*crashing, 1));
    ASSERT_TRUE (channel_held_by_others (watcher, 1, true));
    const auto from = moves;
    ASSERT_TRUE (eventually (
        [&]
        {
            move (*crashing, 1);
            return moves >= from + 20;
        },
        60s));
    crashing->abort();
    // Nothing moves after it: the crash is the last thing the link saw before the quit.
    EXPECT_TRUE (eventually ([&] { return held (watcher).count (1) == 0; }, 60s)) << output ("program");

    // The watcher is still connected when the program quits.
    program.send_signal (SIGTERM);
    EXPECT_EQ (program.wait_for_exit (60s), 0) << output ("program");
    EXPECT_FALSE (has_crash_record());
}

TEST_F (Program_test, without_a_reachable_display_it_says_so_and_exits_non_zero_without_a_crash_record)
{
    // A display number no X server of this machine has a socket for.
    int unused = 4242;
    while (juce::File ("/tmp/.X11-unix/X" + juce::String (unused)).exists())
        ++unused;
    const std::vector<std::pair<std::string, std::string>> cases{{"unreachable", "DISPLAY=:" + std::to_string (unused)},
                                                                 {"unset", "DISPLAY"}};
    for (const auto& [name, display] : cases)
    {
        auto& program = start_program (name, {}, {display});
        EXPECT_EQ (program.wait_for_exit (30s), 1) << name << "\n" << output (name);
        EXPECT_NE (output (name).find ("cannot open display "), std::string::npos) << output (name);
        EXPECT_NE (output (name).find ("scripts/run.sh"), std::string::npos) << output (name);
        EXPECT_FALSE (has_crash_record()) << name;
    }
}

namespace
{
// The scene view: the widest stretch of its background colour in any row gives its sides
// (the tab bar has dark stretches too, but narrow ones), the first row nearly that wide its top.
juce::Rectangle<int> scene_view_bounds (const juce::Image& image)
{
    auto longest_run = [&] (int y)
    {
        juce::Range<int> best, run;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (image.getPixelAt (x, y).getARGB() != 0xff252525)
            {
                run = {x + 1, x + 1};
                continue;
            }
            run.setEnd (x + 1);
            if (run.getLength() > best.getLength())
                best = run;
        }
        return best;
    };
    juce::Range<int> widest;
    int top = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (const auto run = longest_run (y); run.getLength() > widest.getLength())
            widest = run;
    for (int y = 0; y < image.getHeight(); ++y)
        if (longest_run (y).getLength() * 10 >= widest.getLength() * 9)
        {
            top = top < 0 ? y : top;
            bottom = y;
        }
    return {widest.getStart(), top, widest.getLength(), bottom - top + 1};
}

// The mean x of the pixels of an area close to a colour; -1 when there are too few to be a dot.
double mean_x_of (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb, int tolerance)
{
    const juce::Colour wanted (argb);
    double sum = 0.0;
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - wanted.getRed()) <= tolerance &&
                std::abs (c.getGreen() - wanted.getGreen()) <= tolerance &&
                std::abs (c.getBlue() - wanted.getBlue()) <= tolerance)
            {
                sum += x;
                ++count;
            }
        }
    return count >= 20 ? sum / count : -1.0;
}
} // namespace

// The SCENE page as a user meets it: a source that OSC creates, colours and moves shows as a
// dot that follows, and the FRONT button turns the camera to look along the floor.
TEST_F (Program_test, an_osc_source_moves_across_the_scene_page_and_front_shows_the_room_axes)
{
    // The page the user left open last time.
    const auto packed = encode_settings_file ({{"main_window_active_tab", "2"}});
    ASSERT_TRUE (settings_file().getParentDirectory().createDirectory());
    ASSERT_TRUE (settings_file().replaceWithData (packed.data(), packed.size()));
    start_jack (8);
    start_program ("first");
    std::string id;
    ASSERT_TRUE (main_window_shown (id, "first"));

    juce::OSCSender osc;
    ASSERT_TRUE (osc.connect ("127.0.0.1", 1528));
    const auto shot = home.getFile().getChildFile ("scene.png");
    auto capture = [&]
    {
        save_window_image (id, shot.getFullPathName().toStdString());
        return juce::ImageFileFormat::loadFrom (shot);
    };
    auto place = [&] (float x)
    {
        osc.send ("/orvn/source/count", 1);
        osc.send ("/orvn/source/colour", 1, 1.0f, 0.0f, 1.0f);
        osc.send ("/orvn/source/position", 1, x, 0.0f, 0.5f);
    };
    // Magenta at three quarters over the background.
    constexpr juce::uint32 dot = 0xffc809c8;
    double left_x = -1.0, right_x = -1.0;
    juce::Image image;
    ASSERT_TRUE (eventually (
        [&]
        {
            place (-0.5f);
            image = capture();
            return image.isValid() && (left_x = mean_x_of (image, image.getBounds(), dot, 20)) >= 0.0;
        },
        30s))
        << output ("first");
    const auto view = scene_view_bounds (image);
    ASSERT_GT (view.getWidth(), 600);
    EXPECT_LT (left_x, view.getCentreX());
    screenshot ("scene-source-left.png");

    place (0.5f);
    ASSERT_TRUE (eventually (
        [&]
        {
            image = capture();
            return image.isValid() && (right_x = mean_x_of (image, view, dot, 20)) > view.getCentreX();
        },
        30s))
        << "the dot stayed at " << left_x;
    screenshot ("scene-source-right.png");

    // No axis shows from the top view in 2D, where the room fades out.
    const auto inside = view.reduced (2);
    EXPECT_LT (mean_x_of (image, inside, 0xffe93356, 2), 0.0);
    // FRONT is the highest button in the right half of the view, alone in its row; the window may
    // be scaled, so it is found by its solid colour rather than by its place.
    juce::Point<int> front;
    for (int y = view.getY() + 5; y < view.getCentreY() && front.x == 0; ++y)
    {
        int run = 0;
        for (int x = view.getCentreX(); x < view.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const bool solid = c.getARGB() == image.getPixelAt (x - 1, y).getARGB() && c.getSaturation() > 0.3f;
            run = solid ? run + 1 : 0;
            if (run == 20)
            {
                front = {x - 10, y + 10};
                break;
            }
        }
    }
    ASSERT_NE (front.x, 0) << "no FRONT button in " << view.toString();
    const auto before_click = image;
    auto click_front = [&]
    {
        run_command ({"xdotool", "mousemove", "--window", id, std::to_string (front.x), std::to_string (front.y)});
        run_command ({"xdotool", "click", "1"});
    };
    click_front();
    // A loaded virtual display can drop a click; only a view that never began to turn is
    // clicked again, so a turn that starts but shows no axes still fails.
    int clicks = 1;
    auto clicked_at = std::chrono::steady_clock::now();
    const bool axes_shown = eventually (
        [&]
        {
            image = capture();
            if (!image.isValid())
                return false;
            if (mean_x_of (image, inside, 0xffe93356, 2) >= 0.0 && mean_x_of (image, inside, 0xff4e7ba6, 2) >= 0.0)
                return true;
            // The left half holds no button, so hovering FRONT changes nothing there.
            bool unchanged = true;
            for (int y = inside.getY(); unchanged && y < inside.getBottom(); y += 4)
                for (int x = inside.getX(); unchanged && x < inside.getCentreX(); x += 4)
                {
                    // Antialiased grid lines may differ by a step between two paints.
                    const auto a = image.getPixelAt (x, y), b = before_click.getPixelAt (x, y);
                    unchanged = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
                                    std::abs (a.getBlue() - b.getBlue()) <
                                24;
                }
            if (unchanged && clicks < 3 && std::chrono::steady_clock::now() - clicked_at > 5s)
            {
                click_front();
                ++clicks;
                clicked_at = std::chrono::steady_clock::now();
            }
            return false;
        },
        30s);
    // The turn takes 30 repaints; the picture shows where it ends, when the view stops changing.
    juce::Image previous;
    eventually (
        [&]
        {
            image = capture();
            bool same = previous.isValid() && image.isValid();
            for (int y = inside.getY(); same && y < inside.getBottom(); ++y)
                for (int x = inside.getX(); same && x < inside.getRight(); ++x)
                    same = image.getPixelAt (x, y) == previous.getPixelAt (x, y);
            previous = image;
            return same;
        },
        10s);
    screenshot ("scene-front.png");
    EXPECT_TRUE (axes_shown) << "FRONT clicked " << clicks << " times at " << front.x << ", " << front.y << " of "
                             << view.toString();
}

// Kiosk mode has a way out: the toggle stays on top whatever key is pressed, Escape leaves
// it too, and quitting in kiosk mode stores the window's normal bounds.
TEST_F (Program_test, kiosk_mode_is_left_by_its_toggle_after_any_key_or_by_escape_and_stores_the_normal_bounds)
{
    auto& program = start_program ("program");
    std::string id;
    ASSERT_TRUE (main_window_shown (id, "program"));
    // The normal bounds once the window is laid out and drawn: its toggle shows.
    ASSERT_TRUE (eventually ([&] { return kiosk_toggle (window_geometry (id)).has_value(); }, 30s))
        << output ("program");
    const auto normal = window_geometry (id);
    const auto display = screen_size();
    const auto in_kiosk = [&] { return window_geometry (id).width == display.width; };
    const auto in_normal_bounds = [&] { return window_geometry (id).width == normal.width; };
    // Clicks the toggle where it is drawn now until the window gets where the click takes
    // it: a loaded virtual display can drop a click, and a click that was only late is seen
    // before the next one.
    const auto click_toggle_until = [&] (const std::function<bool()>& done)
    {
        int clicks = 0;
        const bool arrived = eventually (
            [&]
            {
                if (done())
                    return true;
                const auto toggle = kiosk_toggle (window_geometry (id));
                if (!toggle)
                    return false;
                click_at (*toggle);
                ++clicks;
                return eventually (done, 5s);
            },
            60s);
        if (!arrived)
            screenshot ("kiosk-debug.png");
        return ::testing::AssertionResult (arrived) << "the toggle was clicked " << clicks << " times";
    };

    ASSERT_TRUE (click_toggle_until (in_kiosk));
    // Keys the program does not use: the toggle stays in sight and a click on it leaves.
    press (id, "space");
    press (id, "a");
    juce::Thread::sleep (500);
    ASSERT_TRUE (eventually ([&] { return kiosk_toggle (window_geometry (id)).has_value(); }, 30s))
        << "the toggle is covered";
    screenshot ("kiosk-after-a-key.png");
    EXPECT_TRUE (click_toggle_until (in_normal_bounds));

    ASSERT_TRUE (click_toggle_until (in_kiosk));
    // Pressed again while the window stays in kiosk mode, as a dropped key is.
    EXPECT_TRUE (eventually (
        [&]
        {
            if (in_normal_bounds())
                return true;
            press (id, "Escape");
            return eventually (in_normal_bounds, 5s);
        },
        60s));
    EXPECT_EQ (window_geometry (id).x, normal.x);

    ASSERT_TRUE (click_toggle_until (in_kiosk));
    EXPECT_EQ (quit_by_keys (program, id), 0) << output ("program");
    const auto stored = decode_settings_file (read_file (settings_file()));
    EXPECT_EQ (stored.at ("main_window_bounds"),
               std::to_string (normal.x) + " " + std::to_string (normal.y) + " " + std::to_string (normal.width) + " " +
                   std::to_string (normal.height));
}

namespace
{
// Runs a window manager on the test's display while it lives, when one is installed.
class Window_manager
{
public:
    Window_manager (const std::string& log_file)
    {
        int status = -1;
        run_command ({"sh", "-c", "command -v openbox"}, &status);
        if (status == 0)
            process = std::make_unique<Child_process> (
                std::vector<std::string>{"openbox", "--sm-disable"}, std::vector<std::string>{}, log_file);
    }
    ~Window_manager()
    {
        if (process != nullptr)
            process->stop();
    }
    bool running() const { return process != nullptr; }

private:
    std::unique_ptr<Child_process> process;
};
} // namespace

// The window has no frame from a window manager: its own title bar moves it.
TEST_F (Program_test, a_left_drag_of_the_title_moves_the_window_and_a_double_click_maximises_it)
{
    for (const bool managed : {false, true})
    {
        std::unique_ptr<Window_manager> manager;
        if (managed)
        {
            manager = std::make_unique<Window_manager> (log_file ("openbox").getFullPathName().toStdString());
            if (!manager->running())
            {
                std::cout << "openbox is not installed: the drag is tried on the bare X server only" << std::endl;
                break;
            }
            juce::Thread::sleep (1000);
        }
        const auto name = managed ? std::string ("managed") : std::string ("bare");
        auto& program = start_program (name);
        std::string id;
        ASSERT_TRUE (main_window_shown (id, name));
        juce::Thread::sleep (1000);
        const auto before = window_geometry (id);
        const auto display = screen_size();

        // Right of the window buttons, on the title bar.
        const auto x = before.x + 500, y = before.y + 25;
        run_command ({"xdotool", "mousemove", "--sync", std::to_string (x), std::to_string (y)});
        run_command ({"xdotool", "mousedown", "1"});
        for (int step = 1; step <= 10; ++step)
        {
            run_command ({"xdotool", "mousemove", "--sync", std::to_string (x + 10 * step), std::to_string (y)});
            juce::Thread::sleep (30);
        }
        run_command ({"xdotool", "mouseup", "1"});
        EXPECT_TRUE (eventually ([&] { return window_geometry (id).x == before.x + 100; }, 30s))
            << name << ": from " << before.x << " to " << window_geometry (id).x;
        EXPECT_EQ (window_geometry (id).y, before.y) << name;

        const auto moved = window_geometry (id);
        run_command ({"xdotool", "mousemove", "--sync", std::to_string (moved.x + 500), std::to_string (moved.y + 25)});
        run_command ({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
        EXPECT_TRUE (eventually ([&] { return window_geometry (id).width >= display.width - 2; }, 30s))
            << name << ": " << window_geometry (id).width;
        EXPECT_EQ (quit_by_keys (program, id), 0) << output (name);
        programs.clear();
    }
}

TEST_F (Program_test, ctrl_8_opens_the_help_overlay_which_leaves_out_empty_addresses)
{
    auto& program = start_program ("program");
    std::string id;
    ASSERT_TRUE (main_window_shown (id, "program"));
    juce::Thread::sleep (1500);
    const auto placed = window_geometry (id);
    // A point of the page area that the overlay covers, and its colour before.
    const auto probe = juce::Point<int> (placed.x + placed.width / 2, placed.y + placed.height - 120);
    const auto before = screen_image().getPixelAt (probe.x, probe.y);
    const auto overlay_shown = [&]
    {
        const auto pixel = screen_image().getPixelAt (probe.x, probe.y);
        // The overlay's dark grey, over whatever the page shows.
        return pixel != before && std::abs (pixel.getRed() - 0x42) < 16 && std::abs (pixel.getGreen() - 0x42) < 16 &&
               std::abs (pixel.getBlue() - 0x42) < 16;
    };
    press (id, "ctrl+8");
    EXPECT_TRUE (eventually (overlay_shown, 30s)) << before.toDisplayString (true);
    juce::Thread::sleep (700);
    screenshot ("help-overlay-no-addresses.png");
    press (id, "ctrl+8");
    EXPECT_TRUE (eventually ([&] { return !overlay_shown(); }, 30s));
    EXPECT_EQ (quit_by_keys (program, id), 0) << output ("program");
}

// A long preset name in a narrow window: the name gives way, XRuns and CPU stay.
TEST_F (Program_test, in_a_narrow_window_a_long_preset_name_is_shortened_and_xruns_and_cpu_stay)
{
    start_jack();
    const std::string name (80, 'N');
    const auto folder = home.getFile().getChildFile (".config/ORVN");
    ASSERT_TRUE (folder.getChildFile ("Presets").createDirectory());
    const auto preset = encode_settings_file ({{"presetName", "DEFAULT"}});
    ASSERT_TRUE (folder.getChildFile ("Presets/DEFAULT.ORVNSettings").replaceWithData (preset.data(), preset.size()));
    const auto settings = encode_settings_file ({{"presetName", name}});
    ASSERT_TRUE (settings_file().replaceWithData (settings.data(), settings.size()));

    auto& program = start_program ("program");
    std::string id;
    ASSERT_TRUE (main_window_shown (id, "program"));
    run_command ({"xdotool", "windowsize", "--sync", id, "700", "600"});
    const std::regex narrow (R"(^ORVN \| PRESET: N+\.\.\. ; XRuns: \d+ \| .*CPU: \d+%( \| NO AUDIO DEVICE)?$)");
    EXPECT_TRUE (eventually ([&] { return std::regex_match (window_title (id), narrow); }, 30s)) << window_title (id);
    juce::Thread::sleep (300);
    screenshot ("status-line-700-long-name.png");
    EXPECT_EQ (quit_by_keys (program, id), 0) << output ("program");
}

namespace
{
// The "/orvn/scene" reply: the global transform, the proxy count and each live source (OSC
// axes: z up).
struct Scene_state
{
    std::vector<float> transform;
    int proxies = 0;
    struct Entry
    {
        float x = 0, y = 0, z = 0;
        std::string name;
    };
    std::vector<Entry> sources;

    const Entry* find (const std::string& name) const
    {
        for (const auto& entry : sources)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }
};

std::optional<Scene_state> query_scene()
{
    juce::DatagramSocket socket;
    if (!socket.bindToPort (0, "127.0.0.1"))
        return std::nullopt;
    juce::OSCSender sender;
    if (!sender.connectToSocket (socket, "127.0.0.1", 1528) || !sender.send (juce::OSCMessage ("/orvn/get_scene")))
        return std::nullopt;
    std::vector<char> buffer (65536);
    if (socket.waitUntilReady (true, 2000) != 1)
        return std::nullopt;
    const int size = socket.read (buffer.data(), static_cast<int> (buffer.size()), false);
    const auto element = orvn::decodeOSCPacket (buffer.data(), size);
    if (!element || !element->isMessage())
        return std::nullopt;
    const auto& message = element->getMessage();
    if (message.getAddressPattern().toString() != "/orvn/scene" || message.size() < 11)
        return std::nullopt;
    Scene_state state;
    for (int i = 0; i < 9; ++i)
        state.transform.push_back (message[i].getFloat32());
    state.proxies = message[9].getInt32();
    const int count = message[10].getInt32();
    for (int k = 0, at = 11; k < count && at + 8 <= message.size(); ++k, at += 8)
        state.sources.push_back ({message[at].getFloat32(),
                                  message[at + 1].getFloat32(),
                                  message[at + 2].getFloat32(),
                                  message[at + 6].getString().toStdString()});
    return state;
}

// The centre of the pixels of an area close to a colour; none when there are too few to be a dot.
std::optional<juce::Point<int>> centre_of (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
{
    const juce::Colour wanted (argb);
    long sum_x = 0, sum_y = 0;
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - wanted.getRed()) <= 3 && std::abs (c.getGreen() - wanted.getGreen()) <= 3 &&
                std::abs (c.getBlue() - wanted.getBlue()) <= 3)
            {
                sum_x += x;
                sum_y += y;
                ++count;
            }
        }
    if (count < 20)
        return std::nullopt;
    return juce::Point<int> (static_cast<int> (sum_x / count), static_cast<int> (sum_y / count));
}

zk::orvane::model::Source scene_source (const std::string& name, int channel, double x, double y, double z)
{
    zk::orvane::model::Source source;
    source.__set_name (name);
    source.__set_channel (channel);
    source.position.__set_x (x);
    source.position.__set_y (y);
    source.position.__set_z (z);
    source.colour.__set_red (1.0);
    source.colour.__set_green (0.0);
    source.colour.__set_blue (1.0);
    source.__set_gain (1.0);
    return source;
}
} // namespace

// The SCENE page over a stored session: the last scene preset comes back as proxy sources with
// the stored transform, a drag in the top view with AUTO Z lifts a source onto the cone, and
// the page's values are stored at quit. A broken preset and a transform value that is not a
// number on the next start are reported and the program runs on.
TEST_F (Program_test, the_scene_page_restores_its_preset_and_transform_and_a_drag_with_auto_z_lifts_a_source)
{
    const auto presets = home.getFile().getChildFile (".config/ORVN/ScenePresets");
    ASSERT_TRUE (presets.createDirectory());
    zk::orvane::model::ScenePreset preset;
    preset.sources = {scene_source ("Lead", 0, 0.5, 0.2, 0.0), scene_source ("Pad", 1, -0.5, 0.5, -0.5)};
    preset.sources[1].colour.__set_red (0.0);
    preset.sources[1].colour.__set_green (1.0);
    preset.sources[1].colour.__set_blue (0.0);
    zk::orvane::model::save (preset, presets.getChildFile ("show.ORVNScene").getFullPathName().toStdString());
    store_settings ({{"main_window_active_tab", "2"},
                     {"scenePresetName", "show"},
                     // Turned about the vertical: the floor stays the floor.
                     {"globalTransform", "2;2;2;0;0;90;0;0;0"},
                     {"osc_count", "5"},
                     {"SceneEditor.zoom", "9"},
                     {"SceneEditor.ry", "-90"},
                     {"SceneEditor.rx", "0"},
                     {"SceneEditor.threeDee", "0"},
                     {"SceneEditor.autoZ", "1"}});
    start_jack (8);
    auto& first = start_program ("first");
    std::string id;
    ASSERT_TRUE (main_window_shown (id, "first"));

    std::optional<Scene_state> scene;
    ASSERT_TRUE (eventually (
        [&]
        {
            scene = query_scene();
            return scene && scene->find ("Lead") != nullptr && scene->find ("Pad") != nullptr;
        },
        30s))
        << output ("first");
    EXPECT_EQ (scene->transform, (std::vector<float>{2, 2, 2, 0, 0, 90, 0, 0, 0}));
    EXPECT_EQ (scene->proxies, 2);
    EXPECT_TRUE (presets.getChildFile ("DEFAULT.ORVNScene").existsAsFile());

    const auto shot = home.getFile().getChildFile ("scene.png");
    auto capture = [&]
    {
        save_window_image (id, shot.getFullPathName().toStdString());
        return juce::ImageFileFormat::loadFrom (shot);
    };
    // Magenta at three quarters over the background; hovered, brighter and opaque.
    constexpr juce::uint32 dot = 0xffc809c8;
    juce::Image image;
    std::optional<juce::Point<int>> lead;
    ASSERT_TRUE (eventually (
        [&]
        {
            image = capture();
            return image.isValid() && (lead = centre_of (image, image.getBounds(), dot)).has_value();
        },
        30s));
    const auto view = scene_view_bounds (image);
    screenshot ("program-scene-tab.png");
    // A motion is what hovers: a pointer already on the spot, or one moved while the display
    // was busy elsewhere, shows nothing. So the pointer comes onto the dot from beside the view
    // until a few looks in a row find it bright.
    constexpr juce::uint32 bright_dot = 0xffff48ff;
    const auto aside = view.getTopLeft() + juce::Point<int> (10, 10);
    const auto hovered = [&]
    {
        const auto image = capture();
        return image.isValid() && !centre_of (image, view, dot).has_value() &&
               centre_of (image, view, bright_dot).has_value();
    };
    bool brightened = false;
    for (int round = 0; round < 20 && !brightened; ++round)
    {
        // Where the dot is now, should the window have been laid out again meanwhile.
        if (const auto image = capture(); image.isValid())
            if (const auto at = centre_of (image, view, dot))
                lead = at;
        for (const auto& at : {aside, *lead})
            run_command (
                {"xdotool", "mousemove", "--window", id, "--sync", std::to_string (at.x), std::to_string (at.y)});
        for (int look = 0; look < 10 && !brightened; ++look)
            brightened = hovered();
    }
    EXPECT_TRUE (brightened) << "the dot did not brighten under the mouse";

    run_command ({"xdotool", "mousedown", "1"});
    for (int step = 1; step <= 10; ++step)
    {
        const auto at = lead->toFloat() + (view.getCentre() - *lead).toFloat() * (static_cast<float> (step) / 10.0f);
        run_command ({"xdotool",
                      "mousemove",
                      "--window",
                      id,
                      std::to_string (juce::roundToInt (at.x)),
                      std::to_string (juce::roundToInt (at.y))});
        juce::Thread::sleep (50);
    }
    run_command ({"xdotool", "mouseup", "1"});
    const Scene_state::Entry* moved = nullptr;
    ASSERT_TRUE (eventually (
        [&]
        {
            scene = query_scene();
            moved = scene ? scene->find ("Lead") : nullptr;
            // Nearer the centre than where the cone took it at the first drag event.
            return moved != nullptr && moved->z > 0.6f;
        },
        30s))
        << (moved != nullptr ? std::to_string (moved->z) : "no reply");
    EXPECT_NEAR (moved->z, 1.0f - std::hypot (moved->x, moved->y), 0.02f);
    screenshot ("program-scene-dragged.png");

    ASSERT_EQ (quit_by_keys (first, id), 0) << output ("first");
    const auto stored = decode_settings_file (read_file (settings_file()));
    EXPECT_EQ (stored.at ("globalTransform"), "2;2;2;0;0;90;0;0;0");
    EXPECT_EQ (stored.at ("osc_count"), "2");
    EXPECT_EQ (stored.at ("SceneEditor.zoom"), "1.5");
    EXPECT_EQ (stored.at ("scenePresetName"), "show");

    // Next start: the preset broken, one transform value not a number.
    ASSERT_TRUE (presets.getChildFile ("show.ORVNScene").replaceWithText ("no preset"));
    auto changed = stored;
    changed["globalTransform"] = "2;nan;2;0;0;0;0;0;1";
    store_settings (changed);
    auto& second = start_program ("second");
    ASSERT_TRUE (main_window_shown (id, "second"));
    ASSERT_TRUE (eventually ([&] { return (scene = query_scene()).has_value(); }, 30s)) << output ("second");
    EXPECT_EQ (scene->transform, (std::vector<float>{2, 1, 2, 0, 0, 0, 0, 0, 1}));
    EXPECT_TRUE (
        eventually ([&] { return output ("second").find ("Failed to load scene preset") != std::string::npos; }, 30s))
        << output ("second");
    EXPECT_NE (output ("second").find ("Warning: transform value \"nan\" is not a finite number, keeping 1"),
               std::string::npos);
    // The alert window holds the keyboard; a stop signal quits as the quit command does.
    second.send_signal (SIGTERM);
    EXPECT_EQ (second.wait_for_exit (30s), 0) << output ("second");
}

namespace
{
// The strongest frequency in the first 1.4 s of a take. A JACK cycle lost on a loaded machine
// leaves a gap in the take, which pulls a count of zero crossings (sox's rough frequency)
// below the tone's; the peak of the spectrum stays where the tone is.
double strongest_frequency (const juce::File& take)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (take));
    if (reader == nullptr || reader->sampleRate <= 0)
        return -1.0;
    constexpr int order = 16;
    constexpr int size = 1 << order;
    juce::AudioBuffer<float> samples (1, size);
    samples.clear();
    reader->read (
        &samples, 0, static_cast<int> (std::min<juce::int64> (size, reader->lengthInSamples)), 0, true, false);
    std::vector<float> spectrum (2 * size, 0.0f);
    std::copy_n (samples.getReadPointer (0), size, spectrum.begin());
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (spectrum.data());
    const auto peak = std::max_element (spectrum.begin() + 1, spectrum.begin() + size / 2) - spectrum.begin();
    return static_cast<double> (peak) * reader->sampleRate / size;
}
} // namespace

// The RECORD page as a user meets it: its folder stored, the program on JACK with a plug-in's
// source "Tone" on the first input, which a JACK client feeds 0.2 full scale at 240 Hz.
class Record_page_test : public Program_test
{
protected:
    // Starts the program on the RECORD page recording into `folder`; its window's id.
    std::string start_on_record_page (const juce::File& folder, const std::string& name = "program")
    {
        store_settings ({{"main_window_active_tab", "5"},
                         {"last_opened_export_directory", folder.getFullPathName().toStdString()}});
        if (jackd == nullptr)
            start_jack (8);
        program = &start_program (name);
        std::string id;
        EXPECT_TRUE (
            eventually ([&] { return window_title (id = newest_window (main_window)).starts_with ("ORVN | "); }, 30s))
            << output (name);
        EXPECT_TRUE (eventually ([&] { return !window_title (id).ends_with (" | NO AUDIO DEVICE"); }, 30s))
            << window_title (id);
        return id;
    }

    void connect_tone()
    {
        plugin = std::make_unique<networking::testing::Plugin_peer> (1528);
        plugin->claim (0);
        zk::orvane::model::SourceDiff named;
        named.source_index = 0;
        named.__set_name ("Tone");
        plugin->renderer().apply_source_diff (named);
        ASSERT_TRUE (eventually (
            [&]
            {
                for (const auto& call : plugin->calls())
                    if (call.method == "post_set_source_channel_result")
                        return true;
                return false;
            },
            30s));
        // A take keeps the names the program has when RECORD is clicked: a loaded program may
        // apply the name some time after it answered the claim.
        ASSERT_TRUE (eventually (
            [&]
            {
                const auto scene = query_scene();
                return scene.has_value() && scene->find ("Tone") != nullptr;
            },
            30s))
            << output ("program");
        start_jack_client ("tone", {"jack_simple_client", "tone"});
        ASSERT_TRUE (eventually (
            [&] {
                return run_command ({"jack_lsp", "-s", jack_server, "tone:output1"}).starts_with ("tone:output1");
            },
            30s));
        link ("tone:output1", "ORVN:in_1", true);
    }

    // RECORD is the lowest block of the page's colour in its left column, a run of 120 to
    // 400 pixels (the frame around the page runs wider); the window may be scaled, so it is
    // found by its colour rather than by its place.
    std::optional<juce::Point<int>> record_button (const std::string& id) const
    {
        const auto shot = home.getFile().getChildFile ("record.png");
        save_window_image (id, shot.getFullPathName().toStdString());
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        if (!image.isValid())
            return std::nullopt;
        for (int y = image.getHeight() - 1; y > image.getHeight() / 2; --y)
        {
            int run = 0;
            for (int x = 0; x < image.getWidth() * 4 / 10; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 40)
                    ++run;
                else if (run >= 120 && run <= 400)
                    return juce::Point<int> (x - run / 2, y - 15);
                else
                    run = 0;
            }
        }
        return std::nullopt;
    }

    void click_record (const std::string& id)
    {
        std::optional<juce::Point<int>> button;
        ASSERT_TRUE (eventually ([&] { return (button = record_button (id)).has_value(); }, 20s)) << output ("program");
        run_command ({"xdotool", "mousemove", "--window", id, std::to_string (button->x), std::to_string (button->y)});
        run_command ({"xdotool", "click", "1"});
    }

    // sox's statistics of a take (read as WAV whatever its name ends in), by name.
    static std::function<double (const std::string&)> sox_statistics (const juce::File& take)
    {
        const auto statistics =
            run_command ({"sh", "-c", "sox -t wav \"$0\" -n stat 2>&1", take.getFullPathName().toStdString()});
        return [statistics] (const std::string& name)
        {
            const auto at = statistics.find (name);
            return at == std::string::npos ? -1.0 : std::atof (statistics.c_str() + statistics.find (':', at) + 1);
        };
    }

    // The sources of the automation file's first key frame, by name.
    static std::vector<std::string> automation_sources (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (!file.loadFileAsData (bytes))
            return {"(no file)"};
        const auto decoded = zk::decode_automation (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
        if (!decoded.automation.has_value() || decoded.automation->frames.empty())
            return {"(" + decoded.failure + ")"};
        std::vector<std::string> names;
        for (const auto& source : decoded.automation->frames.begin()->second.diffs.begin()->second)
            names.push_back (source.name + "@" + std::to_string (source.channel));
        return names;
    }

    Child_process* program = nullptr;
    std::unique_ptr<networking::testing::Plugin_peer> plugin;
};

// A user's take: RECORD and STOP RECORDING clicked on the RECORD page, the take read back by sox
// and the automation by the player's codec.
TEST_F (Record_page_test, a_take_clicked_on_the_record_page_holds_the_tone_of_the_plug_in_source_and_its_automation)
{
    const auto takes = home.getFile().getChildFile ("Takes");
    ASSERT_TRUE (takes.createDirectory());
    const auto id = start_on_record_page (takes);
    connect_tone();

    const auto take = takes.getChildFile ("FILE NAME.wav");
    screenshot ("program-record-tab-idle.png");
    click_record (id);
    ASSERT_TRUE (eventually ([&] { return take.getSiblingFile ("FILE NAME.wav.recording").existsAsFile(); }, 30s))
        << output ("program");
    screenshot ("program-record-tab-recording.png");
    // About two seconds of audio reach the file.
    ASSERT_TRUE (eventually ([&] { return take.getSiblingFile ("FILE NAME.wav.recording").getSize() > 300000; }, 30s));
    click_record (id);
    ASSERT_TRUE (eventually ([&] { return take.existsAsFile(); }, 30s)) << output ("program");
    EXPECT_FALSE (take.getSiblingFile ("FILE NAME.wav.recording").exists());

    const auto path = take.getFullPathName().toStdString();
    EXPECT_EQ (run_command ({"soxi", "-c", path}), "1\n");
    EXPECT_EQ (run_command ({"soxi", "-b", path}), "24\n");
    EXPECT_EQ (run_command ({"soxi", "-r", path}), "48000\n");
    const auto value_of = sox_statistics (take);
    EXPECT_NEAR (strongest_frequency (take), 240.0, 2.0) << output ("jackd");
    EXPECT_NEAR (value_of ("Maximum amplitude"), 0.2, 0.01);
    EXPECT_GT (value_of ("Length (seconds)"), 1.5);
    EXPECT_EQ (automation_sources (takes.getChildFile ("FILE NAME.ORVNAutomation")),
               (std::vector<std::string>{"Tone@0"}));

    EXPECT_EQ (quit_by_keys (*program, id), 0) << output ("program");
}

// A take cut by kill -9 is the user's to rename: the next take of the same name is written
// beside it under a name of its own and ends as the take; the leftover stays byte for byte.
TEST_F (Record_page_test, a_take_of_the_name_of_an_unfinished_one_leaves_that_one_as_it_was)
{
    const auto takes = home.getFile().getChildFile ("Takes");
    ASSERT_TRUE (takes.createDirectory());
    const auto id = start_on_record_page (takes);
    connect_tone();
    click_record (id);
    const auto leftover = takes.getChildFile ("FILE NAME.wav.recording");
    ASSERT_TRUE (eventually ([&] { return leftover.getSize() > 300000; }, 60s)) << output ("program");
    program->send_signal (SIGKILL);
    ASSERT_TRUE (program->wait_for_exit (30s).has_value());
    juce::MemoryBlock cut;
    ASSERT_TRUE (leftover.loadFileAsData (cut));

    plugin.reset();
    jack_clients.back()->stop();
    jack_clients.pop_back();
    const auto next = start_on_record_page (takes, "next");
    // OK on the notice; a loaded display may drop the key.
    ASSERT_TRUE (eventually (
        [&]
        {
            const auto alert = newest_window ("^Unfinished take", orvn_test::Which_windows::mapped);
            if (alert.empty())
                return false;
            press (alert, "Return");
            return eventually ([] { return newest_window ("^Unfinished take").empty(); }, 5s);
        },
        60s))
        << output ("next");
    connect_tone();
    click_record (next);
    const auto second = takes.getChildFile ("FILE NAME (2).wav.recording");
    ASSERT_TRUE (eventually (
        [&] { return second.getSize() > 300000 || leftover.getSize() != juce::int64 (cut.getSize()); }, 60s))
        << output ("next");
    click_record (next);
    const auto take = takes.getChildFile ("FILE NAME.wav");
    ASSERT_TRUE (eventually ([&] { return take.existsAsFile(); }, 30s)) << output ("next");

    juce::MemoryBlock kept;
    EXPECT_TRUE (leftover.loadFileAsData (kept));
    EXPECT_TRUE (kept == cut) << "the leftover holds " << kept.getSize() << " bytes, not " << cut.getSize();
    EXPECT_FALSE (second.exists());
    EXPECT_GT (sox_statistics (take) ("Length (seconds)"), 1.5);
    EXPECT_EQ (takes.getNumberOfChildFiles (juce::File::findFiles, "*.recording"), 1);
    program->send_signal (SIGTERM);
    EXPECT_EQ (program->wait_for_exit (30s), 0) << output ("next");
}

// A take on a disk that fills (a 600 KiB tmpfs over the take folder, about four seconds of the
// tone): the take ends by itself, and what reached the disk stays as a finished take would,
// beside its automation; the alert says so.
TEST_F (Record_page_test, a_take_that_fills_the_disk_keeps_what_reached_it_as_a_readable_take_with_its_automation)
{
    const auto takes = home.getFile().getChildFile ("Takes");
    ASSERT_TRUE (takes.createDirectory());
    int mounted = -1;
    run_command ({"mount", "-t", "tmpfs", "-o", "size=600k", "tmpfs", takes.getFullPathName().toStdString()}, &mounted);
    if (mounted != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const auto id = start_on_record_page (takes);
    connect_tone();
    click_record (id);

    const auto take = takes.getChildFile ("FILE NAME.wav");
    ASSERT_TRUE (eventually ([&] { return take.existsAsFile(); }, 60s)) << output ("program");
    ASSERT_TRUE (eventually (
        [&] { return output ("program").find ("What reached the disk is kept") != std::string::npos; }, 30s))
        << output ("program");
    const auto log = output ("program");
    EXPECT_NE (log.find ("The recording could not be written: FILE NAME.wav.recording: No space left on device"),
               std::string::npos)
        << log;
    EXPECT_NE (log.find ("in " + takes.getFullPathName().toStdString() + ": FILE NAME.wav, FILE NAME.ORVNAutomation."),
               std::string::npos)
        << log;
    screenshot ("program-record-tab-disk-full.png");
    EXPECT_FALSE (take.getSiblingFile ("FILE NAME.wav.recording").exists());

    const auto path = take.getFullPathName().toStdString();
    EXPECT_EQ (run_command ({"soxi", "-c", path}), "1\n");
    const auto value_of = sox_statistics (take);
    EXPECT_NEAR (strongest_frequency (take), 240.0, 2.0) << output ("jackd");
    EXPECT_NEAR (value_of ("Maximum amplitude"), 0.2, 0.01);
    // 600 KiB hold 4.3 s of 24-bit mono: most of it is kept, the automation took a little.
    EXPECT_GT (value_of ("Length (seconds)"), 3.5);
    EXPECT_LT (value_of ("Length (seconds)"), 4.3);
    EXPECT_EQ (automation_sources (takes.getChildFile ("FILE NAME.ORVNAutomation")),
               (std::vector<std::string>{"Tone@0"}));

    program->send_signal (SIGTERM);
    EXPECT_EQ (program->wait_for_exit (30s), 0) << output ("program");
}

// kill -9 a few seconds into a take: the temporary file reads to within a few seconds of the
// kill, and the next start tells the user where it is.
TEST_F (Record_page_test, a_take_killed_midway_reads_up_to_its_last_seconds_and_the_next_start_names_it)
{
    const auto takes = home.getFile().getChildFile ("Takes");
    ASSERT_TRUE (takes.createDirectory());
    const auto id = start_on_record_page (takes);
    connect_tone();
    click_record (id);

    // Six seconds of 24-bit mono: the header has been brought up to date twice or more.
    const auto recording = takes.getChildFile ("FILE NAME.wav.recording");
    constexpr juce::int64 bytes_per_second = 48000 * 3;
    ASSERT_TRUE (eventually ([&] { return recording.getSize() > 6 * bytes_per_second; }, 60s)) << output ("program");
    program->send_signal (SIGKILL);
    ASSERT_TRUE (program->wait_for_exit (30s).has_value());
    const double on_disk = static_cast<double> (recording.getSize()) / bytes_per_second;

    // soxi knows a file's format by its name only.
    const auto probe = home.getFile().getChildFile ("probe.wav");
    ASSERT_TRUE (recording.createSymbolicLink (probe, true));
    const auto counted = std::atof (run_command ({"soxi", "-D", probe.getFullPathName().toStdString()}).c_str());
    EXPECT_GT (counted, 0.0);
    EXPECT_LE (counted, on_disk);
    EXPECT_GT (counted, on_disk - 3.0) << "the header lags the audio by at most its refresh period and the buffer";
    const auto value_of = sox_statistics (recording);
    EXPECT_NEAR (strongest_frequency (probe), 240.0, 2.0) << output ("jackd");
    EXPECT_NEAR (value_of ("Length (seconds)"), counted, 0.01)
        << run_command ({"soxi", probe.getFullPathName().toStdString()});

    plugin.reset();
    const auto next = start_on_record_page (takes, "next");
    const std::string notice = "Unfinished take: A take that did not end is left in " +
                               takes.getFullPathName().toStdString() + ": \"FILE NAME.wav.recording\".";
    ASSERT_TRUE (eventually ([&] { return output ("next").find (notice) != std::string::npos; }, 30s))
        << output ("next");
    ASSERT_TRUE (eventually ([&] { return newest_window ("^Unfinished take").size() > 0; }, 30s));
    screenshot ("program-unfinished-take-alert.png");
    EXPECT_TRUE (recording.existsAsFile()) << "told of, left as it was";
    program->send_signal (SIGTERM);
    EXPECT_EQ (program->wait_for_exit (30s), 0) << output ("next");
}

namespace
{
// Where the SPEAKERS page lies on the screen: the window may be scaled, so the page's scale
// and origin are read from the drawing of its NEW button (150 x 50 at 40, 50), its APPLY
// button (at width - 210) and its lower separator line (at height - 177).
struct Speakers_page
{
    static constexpr juce::uint32 button = 0xffb2c217, separator = 0xffacc400;
    double scale = 0.0;
    juce::Point<double> origin;
    double width = 0.0, height = 0.0;

    juce::Point<int> to_screen (double x, double y) const
    {
        return {juce::roundToInt (origin.x + x * scale), juce::roundToInt (origin.y + y * scale)};
    }
    juce::Rectangle<int> to_screen (juce::Rectangle<double> area) const
    {
        return juce::Rectangle<int>::leftTopRightBottom (to_screen (area.getX(), area.getY()).x,
                                                         to_screen (area.getX(), area.getY()).y,
                                                         to_screen (area.getRight(), area.getBottom()).x,
                                                         to_screen (area.getRight(), area.getBottom()).y);
    }
    // The middle of a row's cell in the table: rows of 25 below a header of 50, from y = 150.
    juce::Point<int> cell (int row, double x) const { return to_screen (x, 150 + 50 + 25 * row + 12); }
    // The delete button: the last column, 50 wide, of the left half.
    juce::Point<int> delete_button (int row) const { return cell (row, (width - 2) / 2 - 25); }
    juce::Point<int> cog() const { return to_screen (225, height - 75); }
    juce::Point<int> add_speaker() const { return to_screen (400, height - 75); }
    juce::Point<int> apply() const { return to_screen (width - 205, 60); }
    juce::Rectangle<int> status() const { return to_screen ({980, height - 140, width - 1008, 110}); }
    juce::Rectangle<int> preview() const { return to_screen ({width / 2 + 2, 150, width / 2 - 2, height - 327}); }

    static std::optional<Speakers_page> find (const juce::Image& image, const Window_geometry& window)
    {
        const auto is = [&] (int x, int y, juce::uint32 colour) { return image.getPixelAt (x, y).getARGB() == colour; };
        // Runs of the button colour in one line, as (left, length); the page's frame gives longer ones.
        const auto runs = [&] (int y)
        {
            std::vector<std::pair<int, int>> found;
            for (int x = window.x; x < window.x + window.width; ++x)
            {
                int length = 0;
                while (x + length < window.x + window.width && is (x + length, y, button))
                    ++length;
                if (length >= 40 && length <= 400)
                    found.emplace_back (x, length);
                x += length;
            }
            return found;
        };
        for (int y = window.y; y < window.y + window.height / 3; ++y)
        {
            const auto row = runs (y);
            if (row.size() < 2)
                continue;
            Speakers_page page;
            const auto [new_left, new_length] = row.front();
            page.scale = new_length / 150.0;
            int top = y;
            while (top > window.y && is (new_left + 5, top - 1, button))
                --top;
            page.origin = {new_left - 40 * page.scale, top - 50 * page.scale};
            page.width = (row.back().first - page.origin.x) / page.scale + 210;
            for (int line = juce::roundToInt (page.origin.y + 160 * page.scale); line < window.y + window.height;
                 ++line)
                if (is (new_left + 5, line, separator))
                {
                    page.height = (line - page.origin.y) / page.scale + 177;
                    return page;
                }
            return std::nullopt;
        }
        return std::nullopt;
    }
};

int count_pixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> keep)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += keep (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}
} // namespace

// The SPEAKERS page worked as a user works it, on the default setup of two speakers: a shared
// output channel typed into the second row is refused until it is mended, the row's delete
// button removes it, ADD SPEAKER brings a second one back, and the cog's callout previews the
// renderer's virtual speakers.
TEST_F (Program_test, the_speakers_table_takes_typed_channels_deletes_rows_and_the_cog_previews_virtual_speakers)
{
    store_settings ({{"main_window_active_tab", "3"}});
    start_jack (8);
    auto& program = start_program ("program");
    std::string id;
    ASSERT_TRUE (main_window_shown (id, "program", With_device::running));
    const auto where = window_geometry (id);
    juce::Image image;
    std::optional<Speakers_page> found;
    ASSERT_TRUE (eventually (
        [&]
        {
            image = screen_image();
            return image.isValid() && (found = Speakers_page::find (image, where)).has_value();
        },
        30s));
    const auto page = *found;
    screenshot ("program-speakers.png");

    const auto red = [] (juce::Colour c) { return c.getARGB() == 0xffe93356u; };
    const auto light = [] (juce::Colour c) { return c.getBrightness() > 0.6f && c.getSaturation() < 0.2f; };
    const auto apply_enabled = [&]
    { return image.getPixelAt (page.apply().x, page.apply().y).getARGB() == 0xffb2c217u; };
    ASSERT_TRUE (apply_enabled());
    ASSERT_EQ (count_pixels (image, page.status(), red), 0);
    const auto second_row = page.to_screen ({60, 225, 150, 25});
    ASSERT_GT (count_pixels (image, second_row, light), 20);

    const auto type_channel = [&] (const std::string& text)
    {
        click_at (page.cell (1, 15));
        run_command ({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
        run_command ({"xdotool", "type", text});
        run_command ({"xdotool", "key", "Return"});
    };
    // Both speakers on output 1: the status outline turns red and APPLY refuses.
    type_channel ("1");
    EXPECT_TRUE (eventually (
        [&]
        {
            image = screen_image();
            return count_pixels (image, page.status(), red) > 100 && !apply_enabled();
        },
        30s));
    screenshot ("program-speakers-shared-channel.png");
    type_channel ("2");
    EXPECT_TRUE (eventually (
        [&]
        {
            image = screen_image();
            return count_pixels (image, page.status(), red) == 0 && apply_enabled();
        },
        30s));

    click_at (page.delete_button (1));
    EXPECT_TRUE (eventually (
        [&]
        {
            image = screen_image();
            return count_pixels (image, second_row, light) == 0;
        },
        30s));
    screenshot ("program-speakers-row-deleted.png");

    // One speaker plays on the loudspeakers; added back, the pair plays on the headphones chosen
    // before, so the cog opens again.
    click_at (page.add_speaker());
    EXPECT_TRUE (eventually (
        [&]
        {
            image = screen_image();
            return count_pixels (image, second_row, light) > 20;
        },
        30s));
    const auto speakers_shown = count_pixels (image, page.preview(), light);

    // The callout's preview is the renderer's own layout of virtual speakers, many more dots.
    click_at (page.cog());
    EXPECT_TRUE (eventually (
        [&]
        {
            image = screen_image();
            return count_pixels (image, page.preview(), light) > 3 * speakers_shown;
        },
        30s))
        << speakers_shown;
    screenshot ("program-speakers-hrtf-callout.png");
    press (id, "Escape");
    EXPECT_TRUE (eventually (
        [&]
        {
            image = screen_image();
            return count_pixels (image, page.preview(), light) < 2 * speakers_shown;
        },
        30s));

    EXPECT_EQ (quit_by_keys (program, id), 0) << output ("program");
}

namespace
{
// What the program's "/orvn/scene" answer says of the OSC sources, the live sources and the
// transform's first scale.
struct Scene_answer
{
    int osc_sources = -1;
    int live_sources = -1;
    float scale_x = 0.0f;
};

// A peer on loopback: sends through its own socket, so the answers come back to it.
struct Osc_peer
{
    Osc_peer()
    {
        socket.bindToPort (0, "127.0.0.1");
        sender.connectToSocket (socket, "127.0.0.1", 1528);
    }

    std::optional<Scene_answer> scene()
    {
        sender.send (juce::OSCMessage ("/orvn/get_scene"));
        char bytes[65536];
        while (socket.waitUntilReady (true, 2000) == 1)
        {
            const int got = socket.read (bytes, sizeof (bytes), false);
            const auto element = orvn::decodeOSCPacket (bytes, got);
            if (!element.has_value() || !element->isMessage())
                continue;
            const auto& message = element->getMessage();
            if (message.getAddressPattern().toString() != "/orvn/scene" || message.size() < 11)
                continue;
            return Scene_answer{message[9].getInt32(), message[10].getInt32(), message[0].getFloat32()};
        }
        return std::nullopt;
    }

    juce::DatagramSocket socket;
    juce::OSCSender sender;
};
} // namespace

// A peer's count of OSC sources is kept beyond a device of 2 inputs (the scene shows the 2 that
// exist) and all of them are there once the device has 8; what the peer set (the count, the
// transform) is stored as the window's own edits are, so a start after kill -9 has it again.
TEST_F (Program_test, a_peers_osc_source_count_outlives_a_device_of_fewer_inputs_and_a_kill)
{
    // On the SCENE page, whose OSC SOURCES show those that exist.
    store_settings ({{"main_window_active_tab", "2"}});
    start_jack (2);
    auto& first = start_program ("first");
    std::string id;
    ASSERT_TRUE (main_window_shown (id, "first", With_device::running));

    Osc_peer peer;
    std::optional<Scene_answer> answer;
    const auto answers = [&] (int osc_sources, int live_sources, float scale_x)
    {
        answer = peer.scene();
        return answer.has_value() && answer->osc_sources == osc_sources && answer->live_sources == live_sources &&
               answer->scale_x == scale_x;
    };
    const auto said = [&]
    {
        return answer ? std::to_string (answer->osc_sources) + " OSC sources, " +
                            std::to_string (answer->live_sources) + " live, scale " + std::to_string (answer->scale_x)
                      : std::string ("no answer");
    };
    peer.sender.send (juce::OSCMessage ("/orvn/source/count", 5));
    peer.sender.send (
        juce::OSCMessage ("/orvn/global_transform", 2.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE (eventually ([&] { return answers (2, 2, 2.0f); }, 30s)) << said() << "\n" << output ("first");
    start_jack (8);
    ASSERT_TRUE (eventually ([&] { return answers (5, 5, 2.0f); }, 60s)) << said() << "\n" << output ("first");

    // Stored within a second of the change, as the window's edits are; then the kill.
    ASSERT_TRUE (eventually (
        [&]
        {
            try
            {
                auto stored = decode_settings_file (read_file (settings_file()));
                return stored["osc_count"] == "5" && juce::String (stored["globalTransform"]).startsWith ("2;");
            }
            catch (const std::exception&)
            {
                return false; // not written yet
            }
        },
        30s));
    screenshot ("scene-osc-sources-once-the-device-has-them.png");

    first.send_signal (SIGKILL);
    ASSERT_TRUE (first.wait_for_exit (30s).has_value());

    auto& second = start_program ("second");
    ASSERT_TRUE (eventually ([&] { return !window_title (id = newest_window (main_window)).empty(); }, 30s))
        << output ("second");
    ASSERT_TRUE (eventually ([&] { return answers (5, 5, 2.0f); }, 60s)) << said() << "\n" << output ("second");
    EXPECT_EQ (quit_by_keys (second, id), 0) << output ("second");
}
