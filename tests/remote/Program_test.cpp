// ORVNRemote itself, as a user starts it (see Remote_program_fixture.h): its first start,
// two remotes beside one ORVN, a preset click and a missing display.
#include <set>
#include <sstream>

#include "Remote_program_fixture.h"

using namespace std::chrono_literals;
using orvn_test::eventually;
using orvn_test::find_windows;
using orvn_test::newest_window;
using orvn_test::run_command;
using orvn_test::screen_size;
using orvn_test::Which_windows;
using orvn_test::Window_geometry;
using orvn_test::window_geometry;
using remote_program_test::orvn_window;
using remote_program_test::read_file;
using remote_program_test::Remote_program_test;
using remote_program_test::remote_window;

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
    EXPECT_TRUE (eventually ([&] { return lamp_lit (id) == false; }, 30s));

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
    EXPECT_TRUE (eventually ([&] { return renderer_gain().value_or (1.0f) > 1.0f; }, 30s));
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
