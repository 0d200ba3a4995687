// ORVNRemote itself on its PLAYER page, beside a scripted renderer on UDP port 1528 of the
// test's private network: keys typed with xdotool reach the renderer as player commands.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <juce_osc/juce_osc.h>

#include "app/Child_process.h"
#include "app/Desktop_windows.h"
#include "orvn_osc/OSCPacketDecoder.h"

using namespace std::chrono_literals;
using orvn_test::Child_process;
using orvn_test::eventually;
using orvn_test::run_command;

namespace
{
// Only a stuck case waits this long: a sanitized build on a loaded machine takes many seconds
// for what a plain one does in one.
constexpr auto stuck_after = 60s;

// Answers every state request with two rows, the first current and playing, repeat on (so
// previous is enabled on the first row); keeps every
// other address it is sent, in order.
class Scripted_renderer
{
public:
    Scripted_renderer()
    {
        bound = socket.bindToPort (1528, "127.0.0.1");
        if (bound)
            worker = std::thread ([this] { serve(); });
    }

    ~Scripted_renderer()
    {
        running = false;
        if (worker.joinable())
            worker.join();
    }

    std::vector<std::string> commands()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received;
    }

    bool bound = false;
    std::atomic<int> requests{0};
    // Requests answered; while `answering` is false none are (a silent renderer).
    std::atomic<int> answered{0};
    std::atomic<bool> answering{true};

private:
    static juce::OSCMessage state()
    {
        juce::OSCMessage m ("/orvn/player_state", 12.0f, 1, 0, 1, 1.0f, 0, 0, 0, 8, 25.0f); // repeat on
        m.addInt32 (2);
        for (int k = 0; k < 4; ++k)
            m.addInt32 (0);
        for (const char* name : {"first", "second"})
        {
            m.addString (name);
            m.addFloat32 (1.0f);
            for (int v : {0, 0})
                m.addInt32 (v);
            m.addFloat32 (60.0f);
            for (int v : {2, 0, 0, 0, 0, 0})
                m.addInt32 (v);
        }
        return m;
    }

    void serve()
    {
        char buffer[65536];
        while (running)
        {
            if (socket.waitUntilReady (true, 100) != 1)
                continue;
            juce::String ip;
            int port = 0;
            const auto size = socket.read (buffer, sizeof (buffer), false, ip, port);
            const auto element = orvn::decodeOSCPacket (buffer, size);
            if (!element.has_value() || !element->isMessage())
                continue;
            const auto address = element->getMessage().getAddressPattern().toString().toStdString();
            if (address == "/orvn/get_player_state")
            {
                ++requests;
                juce::OSCSender sender;
                if (answering && sender.connectToSocket (socket, ip, port) && sender.send (state()))
                    ++answered;
            }
            else if (address.rfind ("/orvn/player/", 0) == 0)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                received.push_back (address);
            }
        }
    }

    juce::DatagramSocket socket;
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::vector<std::string> received;
    std::thread worker;
};

// ORVNRemote on its PLAYER page with a home of its own, aimed at the scripted renderer.
class Remote_on_player_page
{
public:
    Remote_on_player_page()
    {
        EXPECT_TRUE (home.getFile().createDirectory());
        const auto folder = home.getFile().getChildFile (".config/ORVNRemote");
        EXPECT_TRUE (folder.createDirectory());
        EXPECT_TRUE (folder.getChildFile ("ORVNRemote.settings")
                         .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                           "  <VALUE name=\"host\" val=\"127.0.0.1\"/>\n"
                                           "  <VALUE name=\"main_window_active_tab\" val=\"2\"/>\n</PROPERTIES>\n"));
        const auto log = home.getFile().getChildFile ("remote.log").getFullPathName().toStdString();
        remote = std::make_unique<Child_process> (
            std::vector<std::string>{ORVN_REMOTE_PROGRAM},
            std::vector<std::string>{
                "HOME=" + home.getFile().getFullPathName().toStdString(), "XDG_CONFIG_HOME", "TZ=UTC"},
            log);
    }

    ~Remote_on_player_page()
    {
        remote->stop();
        home.getFile().deleteRecursively();
    }

    // The window once mapped, or empty.
    std::string find_window()
    {
        std::string window;
        eventually (
            [&]
            {
                const auto found = orvn_test::find_windows ("^ORVN Remote$", orvn_test::Which_windows::mapped);
                window = found.empty() ? std::string() : found.front();
                return !window.empty();
            },
            stuck_after);
        return window;
    }

    juce::TemporaryFile home;
    std::unique_ptr<Child_process> remote;
};

// A key, the command it sends, and for the play/pause key the command it sends when pressed
// again before the remote has heard the renderer's state since (the button's own toggle).
struct Typed_key
{
    std::string key;
    std::string address;
    std::string pressed_again = {};
};

// Types each key until the renderer has the key's own command. A page that a slow build saw
// without answers for a second is disabled until the next one, and a key typed then goes
// nowhere: it is typed again. A key typed again because its command came late sends it twice,
// the second time maybe after the next key is typed (the first key, after the key typed before
// them); a toggle pressed twice that quickly sends its other command after its own. Nothing
// else comes of any key.
void type_keys_until_sent (Scripted_renderer& renderer,
                           const std::string& window,
                           const std::vector<Typed_key>& keys,
                           std::vector<std::string> sent_before)
{
    // What the key typed before may still send late.
    auto previous = std::move (sent_before);
    for (const auto& typed : keys)
    {
        const auto& key = typed.key;
        const auto& address = typed.address;
        const auto before = renderer.commands().size();
        const auto sent = [&]
        {
            const auto commands = renderer.commands();
            return std::find (commands.begin() + static_cast<std::ptrdiff_t> (before), commands.end(), address) !=
                   commands.end();
        };
        ASSERT_TRUE (eventually (
            [&]
            {
                run_command ({"xdotool", "key", "--window", window, key});
                return eventually (sent, 1s);
            },
            stuck_after))
            << key;
        const auto commands = renderer.commands();
        bool own_sent = false;
        for (auto k = before; k < commands.size(); ++k)
        {
            own_sent = own_sent || commands[k] == address;
            const bool pressed_again = own_sent && !typed.pressed_again.empty() && commands[k] == typed.pressed_again;
            const bool late = std::find (previous.begin(), previous.end(), commands[k]) != previous.end();
            EXPECT_TRUE (commands[k] == address || late || pressed_again) << key << " sent " << commands[k];
        }
        previous = {address, typed.pressed_again};
    }
}

TEST (Player_program, keys_typed_on_the_player_page_reach_the_renderer_as_commands)
{
    Scripted_renderer renderer;
    ASSERT_TRUE (renderer.bound);
    Remote_on_player_page program;
    ASSERT_TRUE (program.remote->started());
    const auto window = program.find_window();
    ASSERT_FALSE (window.empty());
    // The page polls while it shows, and the replies enable it.
    ASSERT_TRUE (eventually ([&] { return renderer.requests > 10; }, stuck_after));
    // A click into the empty part of the playlist gives the window the keyboard (there is no
    // window manager to activate it); until it has, the first key may go nowhere and is typed
    // again.
    ASSERT_TRUE (eventually (
        [&]
        {
            run_command ({"xdotool", "mousemove", "--sync", "--window", window, "400", "300"});
            run_command ({"xdotool", "click", "1"});
            run_command ({"xdotool", "windowfocus", window});
            run_command ({"xdotool", "key", "--window", window, "space"});
            return eventually ([&] { return !renderer.commands().empty(); }, 1s);
        },
        stuck_after));
    EXPECT_EQ (renderer.commands().front(), "/orvn/player/pause");

    const std::vector<Typed_key> keys = {{"Right", "/orvn/player/next_track"}, {"Left", "/orvn/player/previous_track"}};
    type_keys_until_sent (renderer, window, keys, {"/orvn/player/pause", "/orvn/player/play"});
}

// Without a click into the page: the window's focus is enough, also after a silence disabled
// the page (and took its focus) and the renderer's answers enabled it again.
TEST (Player_program, the_transport_keys_work_without_a_click_and_again_after_a_silence)
{
    Scripted_renderer renderer;
    ASSERT_TRUE (renderer.bound);
    Remote_on_player_page program;
    ASSERT_TRUE (program.remote->started());
    const auto window = program.find_window();
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (eventually ([&] { return renderer.answered > 10; }, stuck_after));
    // The focus reaches the window as a window manager would give it; until it has, the key
    // may go nowhere and is typed again.
    ASSERT_TRUE (eventually (
        [&]
        {
            run_command ({"xdotool", "windowfocus", window});
            run_command ({"xdotool", "key", "--window", window, "space"});
            return eventually ([&] { return !renderer.commands().empty(); }, 1s);
        },
        stuck_after));
    EXPECT_EQ (renderer.commands().front(), "/orvn/player/pause");

    // Silent for forty polls (at least 1.6 s: timers run late, never early): the page is
    // disabled; then answered again until the page has polled twice since.
    renderer.answering = false;
    const int silent_from = renderer.requests;
    ASSERT_TRUE (eventually ([&] { return renderer.requests >= silent_from + 40; }, stuck_after));
    const int answered_before = renderer.answered;
    renderer.answering = true;
    ASSERT_TRUE (eventually ([&] { return renderer.answered >= answered_before + 3; }, stuck_after));

    const std::vector<Typed_key> keys = {{"Right", "/orvn/player/next_track"},
                                         {"space", "/orvn/player/pause", "/orvn/player/play"},
                                         {"Left", "/orvn/player/previous_track"}};
    type_keys_until_sent (renderer, window, keys, {"/orvn/player/pause", "/orvn/player/play"});
}

// Ctrl+Q quits the remote as it quits ORVN: at once, with status 0, keeping the page shown.
TEST (Player_program, ctrl_q_quits_the_remote)
{
    Scripted_renderer renderer;
    ASSERT_TRUE (renderer.bound);
    Remote_on_player_page program;
    ASSERT_TRUE (program.remote->started());
    const auto window = program.find_window();
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (eventually ([&] { return renderer.answered > 5; }, stuck_after));
    std::optional<int> status;
    ASSERT_TRUE (eventually (
        [&]
        {
            run_command ({"xdotool", "windowfocus", window});
            run_command ({"xdotool", "key", "--window", window, "ctrl+q"});
            status = program.remote->wait_for_exit (1s);
            return status.has_value();
        },
        stuck_after));
    EXPECT_EQ (*status, 0);
    EXPECT_TRUE (renderer.commands().empty());
    const auto settings =
        program.home.getFile().getChildFile (".config/ORVNRemote/ORVNRemote.settings").loadFileAsString();
    EXPECT_TRUE (settings.contains ("name=\"main_window_active_tab\" val=\"2\"")) << settings;
}
} // namespace
