// ORVNRemote itself, started as a user starts it: on the test's X display, in a network
// namespace of its own (see in_private_network.sh) with a temporary HOME, beside a real
// ORVN where a renderer is wanted. Both use UDP port 1528 of the namespace's loopback.
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_osc/juce_osc.h>

#include "app/Child_process.h"
#include "app/Desktop_windows.h"

using namespace std::chrono_literals;
using orvn_test::Child_process;
using orvn_test::eventually;
using orvn_test::find_windows;
using orvn_test::newest_window;
using orvn_test::run_command;
using orvn_test::save_window_image;
using orvn_test::screen_size;
using orvn_test::Which_windows;
using orvn_test::Window_geometry;
using orvn_test::window_geometry;

namespace
{
std::string read_file (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

const std::string remote_window = "^ORVN Remote$";
const std::string orvn_window = "^ORVN \\| ";

class Remote_program_test : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (home.getFile().createDirectory()); }

    void TearDown() override
    {
        for (auto& program : programs)
            program->stop();
        // An ORVN that relaunched itself is not one of ours by process: found by its window.
        for (const auto& id : find_windows (orvn_window, Which_windows::mapped))
        {
            const auto pid = std::atoi (run_command ({"xdotool", "getwindowpid", id}).c_str());
            if (pid > 0)
            {
                ::kill (pid, SIGTERM);
                eventually ([&] { return ::kill (pid, 0) != 0; }, 15s);
            }
        }
        if (HasFailure())
            for (const auto& file : home.getFile().findChildFiles (juce::File::findFiles, true, "*.log"))
                std::cout << "--- " << file.getFileName() << "\n" << read_file (file) << std::endl;
        home.getFile().deleteRecursively();
    }

    Child_process&
    start (const std::string& program, const std::string& name, const std::vector<std::string>& environment = {})
    {
        std::vector<std::string> changes{"HOME=" + home.getFile().getFullPathName().toStdString(),
                                         "XDG_CONFIG_HOME",
                                         "JACK_NO_START_SERVER=1",
                                         "JACK_DEFAULT_SERVER=none",
                                         "TZ=UTC"};
        changes.insert (changes.end(), environment.begin(), environment.end());
        programs.push_back (std::make_unique<Child_process> (
            std::vector<std::string>{program}, changes, log_file (name).getFullPathName().toStdString()));
        return *programs.back();
    }

    Child_process& start_remote (const std::string& name) { return start (ORVN_REMOTE_PROGRAM, name); }

    juce::File log_file (const std::string& name) const { return home.getFile().getChildFile (name + ".log"); }
    std::string output (const std::string& name) const { return read_file (log_file (name)); }
    juce::File settings_file() const { return home.getFile().getChildFile (".config/ORVNRemote/ORVNRemote.settings"); }

    std::map<std::string, std::string> stored() const
    {
        std::map<std::string, std::string> values;
        if (const auto document = juce::parseXML (settings_file()))
            for (const auto* value : document->getChildWithTagNameIterator ("VALUE"))
                values[value->getStringAttribute ("name").toStdString()] =
                    value->getStringAttribute ("val").toStdString();
        return values;
    }

    // Without the crash-report choice, which the start stores just after the window shows.
    std::map<std::string, std::string> stored_by_the_window() const
    {
        auto values = stored();
        values.erase ("crashReports.upload");
        return values;
    }

    void store (const std::string& xml)
    {
        ASSERT_TRUE (settings_file().getParentDirectory().createDirectory());
        ASSERT_TRUE (settings_file().replaceWithText (xml));
    }

    juce::Image window_image (const std::string& id) const
    {
        const auto shot = home.getFile().getChildFile ("window-" + id + ".png");
        save_window_image (id, shot.getFullPathName().toStdString());
        return juce::ImageFileFormat::loadFrom (shot);
    }

    // The liveness lamp in the window's lower-left corner: lime, dark grey, or neither
    // (not drawn yet).
    std::optional<bool> lamp_lit (const std::string& id) const
    {
        const auto image = window_image (id);
        if (!image.isValid())
            return std::nullopt;
        int lime = 0, grey = 0;
        for (int y = std::max (0, image.getHeight() - 60); y < image.getHeight(); ++y)
            for (int x = 0; x < std::min (60, image.getWidth()); ++x)
            {
                const auto pixel = image.getPixelAt (x, y).getARGB();
                lime += pixel == juce::Colours::lime.getARGB() ? 1 : 0;
                grey += pixel == juce::Colours::darkgrey.getARGB() ? 1 : 0;
            }
        if (lime > 300)
            return true;
        if (grey > 300)
            return false;
        return std::nullopt;
    }

    // Saved when ORVN_SCREENSHOT_DIR names a folder.
    static void screenshot (const std::string& id, const std::string& name)
    {
        const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR");
        if (folder != nullptr && *folder != '\0')
            save_window_image (id, std::string (folder) + "/" + name);
    }

    static void click (const std::string& id, int x, int y)
    {
        // No --sync: it waits for ever when the pointer is already there. The click follows
        // the move on the same connection.
        run_command ({"xdotool", "mousemove", "--window", id, std::to_string (x), std::to_string (y), "click", "1"});
    }

    // The renderer's master gain as a fresh OSC peer asks for it.
    static std::optional<float> renderer_gain()
    {
        juce::DatagramSocket socket;
        if (!socket.bindToPort (0, "127.0.0.1"))
            return std::nullopt;
        juce::OSCSender sender;
        if (!sender.connectToSocket (socket, "127.0.0.1", 1528) ||
            !sender.send (juce::OSCMessage ("/orvn/get_master_gain")))
            return std::nullopt;
        if (socket.waitUntilReady (true, 2000) != 1)
            return std::nullopt;
        char buffer[512];
        const auto size = socket.read (buffer, sizeof (buffer), false);
        // "/orvn/master_gain" (18 bytes with padding: 20), ",f" (4), one float32.
        if (size != 28 || std::string (buffer) != "/orvn/master_gain")
            return std::nullopt;
        juce::uint32 bits = 0;
        for (int i = 24; i < 28; ++i)
            bits = bits << 8 | static_cast<unsigned char> (buffer[i]);
        float gain;
        std::memcpy (&gain, &bits, sizeof (gain));
        return gain;
    }

    juce::TemporaryFile home;
    std::vector<std::unique_ptr<Child_process>> programs;
};
} // namespace

TEST_F (Remote_program_test, a_first_start_stores_the_host_shows_settings_centred_and_the_next_start_keeps_the_page)
{
    auto& first = start_remote ("first");
    std::string id;
    ASSERT_TRUE (eventually ([&] { return !(id = newest_window (remote_window, Which_windows::mapped)).empty(); }, 30s))
        << output ("first");
    // Written while the window was built, before it showed.
    EXPECT_EQ (stored_by_the_window(), (std::map<std::string, std::string>{{"host", "127.0.0.1"}}))
        << read_file (settings_file());
    // The window may be mapped a moment before it reaches its place.
    const auto display = screen_size();
    Window_geometry placed;
    const auto centred = [&]
    {
        placed = window_geometry (id);
        return placed.width >= 1480 && placed.height >= 860 && placed.x == (display.width - placed.width) / 2 &&
               placed.y == (display.height - placed.height) / 2;
    };
    EXPECT_TRUE (eventually (centred, 30s))
        << placed.x << "," << placed.y << " " << placed.width << "x" << placed.height;
    // No renderer: a grey lamp.
    EXPECT_TRUE (eventually ([&] { return lamp_lit (id) == false; }, 10s));

    // The close button at the title bar's right end quits.
    // A click that reaches a window still settling in is lost: clicked again until it quits.
    EXPECT_TRUE (eventually (
        [&]
        {
            click (id, placed.width - 33, 25);
            return first.wait_for_exit (3s).has_value();
        },
        30s));
    EXPECT_EQ (first.wait_for_exit (1s), 0) << output ("first");
    EXPECT_EQ (stored_by_the_window(),
               (std::map<std::string, std::string>{{"host", "127.0.0.1"}, {"main_window_active_tab", "3"}}));
    // The remote keeps its crash-report choice in its own store, and has no telemetry choice.
    EXPECT_EQ (stored()["crashReports.upload"], "ask");
    EXPECT_EQ (stored().count ("telemetry.enabled"), 0u);

    // The page stored is selected again, and stored again on SIGINT.
    store ("<PROPERTIES><VALUE name=\"host\" val=\"127.0.0.1\"/><VALUE name=\"main_window_active_tab\" "
           "val=\"0\"/></PROPERTIES>");
    auto& second = start_remote ("second");
    ASSERT_TRUE (eventually ([&] { return !(id = newest_window (remote_window, Which_windows::mapped)).empty(); }, 30s))
        << output ("second");
    juce::Thread::sleep (500);
    second.send_signal (SIGINT);
    EXPECT_EQ (second.wait_for_exit (15s), 0) << output ("second");
    EXPECT_EQ (stored().at ("main_window_active_tab"), "0");

    const auto logs = home.getFile()
                          .getChildFile (".config/ORVNRemote/Logs")
                          .findChildFiles (juce::File::findFiles, false, "ORVNRemote*.log");
    EXPECT_EQ (logs.size(), 2);
    EXPECT_FALSE (home.getFile().getChildFile ("ORVNRemote").exists()) << "nothing in the framework's default folder";
}

TEST_F (Remote_program_test, two_remotes_beside_orvn_use_their_own_ports_and_both_stay_lit)
{
    start (ORVN_PROGRAM, "orvn");
    ASSERT_TRUE (eventually ([&] { return !newest_window (orvn_window, Which_windows::mapped).empty(); }, 60s))
        << output ("orvn");
    start_remote ("first");
    start_remote ("second");
    std::vector<std::string> ids;
    // The windows are looked for again until both lamps show: a window found early may still
    // be replaced while its program starts.
    const auto both_lit = [&]
    {
        const auto found = find_windows (remote_window, Which_windows::mapped);
        if (found.size() != 2)
            return false;
        if (found != ids)
        {
            ids = found;
            // Apart, so that each lamp is to be seen: an X server without backing store has no
            // picture of a window's hidden part.
            run_command ({"xdotool", "windowmove", "--sync", ids[0], "0", "0"});
            run_command ({"xdotool", "windowmove", "--sync", ids[1], "120", "140"});
        }
        return lamp_lit (ids[0]) == true && lamp_lit (ids[1]) == true;
    };
    ASSERT_TRUE (eventually (both_lit, 45s)) << output ("first") << output ("second");
    // Lit for ten seconds on end.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end)
        for (const auto& id : ids)
            ASSERT_EQ (lamp_lit (id), true) << id;

    std::istringstream sockets (run_command ({"ss", "-uanpH"}));
    std::set<std::string> remote_ports;
    for (std::string line; std::getline (sockets, line);)
        if (line.find ("\"ORVNRemote\"") != std::string::npos)
        {
            std::istringstream fields (line);
            std::string state, receive_queue, send_queue, local;
            fields >> state >> receive_queue >> send_queue >> local;
            remote_ports.insert (local.substr (local.rfind (':') + 1));
        }
    EXPECT_EQ (remote_ports.size(), 2u) << run_command ({"ss", "-uanp"});
    screenshot (ids.back(), "remote-settings.png");
}

TEST_F (Remote_program_test, a_preset_click_restarts_orvn_and_the_remote_follows_and_its_fader_moves_orvn_s_gain)
{
    store ("<PROPERTIES><VALUE name=\"main_window_active_tab\" val=\"0\"/></PROPERTIES>");
    auto& orvn = start (ORVN_PROGRAM, "orvn");
    ASSERT_TRUE (eventually ([&] { return !newest_window (orvn_window, Which_windows::mapped).empty(); }, 60s))
        << output ("orvn");
    const auto presets = home.getFile().getChildFile (".config/ORVN/Presets");
    ASSERT_TRUE (eventually ([&] { return presets.getChildFile ("DEFAULT.ORVNSettings").existsAsFile(); }, 30s));
    ASSERT_TRUE (presets.getChildFile ("DEFAULT.ORVNSettings").copyFileTo (presets.getChildFile ("Live.ORVNSettings")));

    start_remote ("remote");
    std::string id;
    ASSERT_TRUE (eventually (
        [&] { return !(id = newest_window (remote_window, Which_windows::mapped)).empty() && lamp_lit (id) == true; },
        45s))
        << output ("remote");

    // The grid: DEFAULT, the current one, white; Live beside it in the page's colour. Its
    // top-left corner is the first block of that colour right of the tab strip.
    juce::Point<int> target;
    ASSERT_TRUE (eventually (
        [&]
        {
            const auto image = window_image (id);
            if (!image.isValid())
                return false;
            const auto block = [&] (int x, int y, juce::uint32 colour)
            {
                for (int dy = 0; dy <= 40; dy += 10)
                    for (int dx = 0; dx <= 40; dx += 10)
                        if (image.getPixelAt (x + dx, y + dy).getARGB() != colour)
                            return false;
                return true;
            };
            for (int y = 60; y < image.getHeight() / 2; ++y)
                for (int x = 120; x < image.getWidth() - 100; ++x)
                    if (block (x, y, 0xff2bc27c))
                    {
                        target = {x + 20, y + 20};
                        return true;
                    }
            return false;
        },
        15s))
        << output ("remote");
    screenshot (id, "remote-presets.png");

    click (id, target.x, target.y);
    // ORVN ends and its next instance starts with the preset; the remote is lit again
    // without being touched (grey in between when the restart takes over a second).
    EXPECT_EQ (orvn.wait_for_exit (30s), 0) << output ("orvn");
    const bool greyed = eventually ([&] { return lamp_lit (id) == false; }, 5s);
    std::cout << "The lamp " << (greyed ? "went grey" : "stayed lit") << " during the restart" << std::endl;
    ASSERT_TRUE (eventually ([&] { return !newest_window (orvn_window, Which_windows::mapped).empty(); }, 60s))
        << output ("orvn");
    EXPECT_TRUE (eventually ([&] { return lamp_lit (id) == true; }, 30s));

    // A drag up the fader raises ORVN's gain.
    ASSERT_EQ (renderer_gain(), 1.0f);
    const auto placed = window_geometry (id);
    const int x = placed.width - 25;
    run_command ({"xdotool",
                  "mousemove",
                  "--sync",
                  "--window",
                  id,
                  std::to_string (x),
                  std::to_string (placed.height / 2 + 100)});
    run_command ({"xdotool", "mousedown", "1"});
    for (int step = 1; step <= 10; ++step)
        run_command ({"xdotool",
                      "mousemove",
                      "--sync",
                      "--window",
                      id,
                      std::to_string (x),
                      std::to_string (placed.height / 2 + 100 - 15 * step)});
    run_command ({"xdotool", "mouseup", "1"});
    EXPECT_TRUE (eventually ([&] { return renderer_gain().value_or (1.0f) > 1.0f; }, 10s));
}

TEST_F (Remote_program_test, without_a_reachable_display_it_says_so_and_exits_non_zero_without_a_crash_record)
{
    // A display number no X server of this machine has a socket for.
    int unused = 4242;
    while (juce::File ("/tmp/.X11-unix/X" + juce::String (unused)).exists())
        ++unused;
    const std::vector<std::pair<std::string, std::string>> cases{{"unreachable", "DISPLAY=:" + std::to_string (unused)},
                                                                 {"unset", "DISPLAY"}};
    for (const auto& [name, display] : cases)
    {
        auto& program = start (ORVN_REMOTE_PROGRAM, name, {display});
        EXPECT_EQ (program.wait_for_exit (30s), 1) << name << "\n" << output (name);
        EXPECT_NE (output (name).find ("cannot open display "), std::string::npos) << output (name);
        EXPECT_NE (output (name).find ("scripts/run.sh --remote"), std::string::npos) << output (name);
        const auto crashes = home.getFile().getChildFile (".config/ORVNRemote/Crashes");
        EXPECT_EQ (crashes.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << name;
        EXPECT_FALSE (settings_file().exists()) << name;
    }
}
