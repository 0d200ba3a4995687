// ORVNRemote itself on its PLAYER page, beside a scripted renderer on UDP port 1528 of the
// test's private network: keys typed with xdotool reach the renderer as player commands.
#include <atomic>
#include <mutex>
#include <thread>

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
                if (sender.connectToSocket (socket, ip, port))
                    sender.send (state());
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

TEST (Player_program, keys_typed_on_the_player_page_reach_the_renderer_as_commands)
{
    Scripted_renderer renderer;
    ASSERT_TRUE (renderer.bound);
    juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    const auto folder = home.getFile().getChildFile (".config/ORVNRemote");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("ORVNRemote.settings")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                       "  <VALUE name=\"host\" val=\"127.0.0.1\"/>\n"
                                       "  <VALUE name=\"main_window_active_tab\" val=\"2\"/>\n</PROPERTIES>\n"));
    const auto log = home.getFile().getChildFile ("remote.log").getFullPathName().toStdString();
    Child_process remote ({ORVN_REMOTE_PROGRAM},
                          {"HOME=" + home.getFile().getFullPathName().toStdString(), "XDG_CONFIG_HOME", "TZ=UTC"},
                          log);
    ASSERT_TRUE (remote.started());

    std::string window;
    ASSERT_TRUE (eventually (
        [&]
        {
            const auto found = orvn_test::find_windows ("^ORVN Remote$", orvn_test::Which_windows::mapped);
            window = found.empty() ? std::string() : found.front();
            return !window.empty();
        },
        20s));
    // The page polls while it shows, and the replies enable it.
    ASSERT_TRUE (eventually ([&] { return renderer.requests > 10; }, 20s));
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
        20s));
    EXPECT_EQ (renderer.commands().front(), "/orvn/player/pause");

    const std::vector<std::pair<std::string, std::string>> keys = {{"Right", "/orvn/player/next_track"},
                                                                   {"Left", "/orvn/player/previous_track"}};
    for (const auto& [key, address] : keys)
    {
        const auto before = renderer.commands().size();
        run_command ({"xdotool", "key", "--window", window, key});
        ASSERT_TRUE (eventually ([&] { return renderer.commands().size() > before; }, 30s)) << key;
        EXPECT_EQ (renderer.commands().back(), address) << key;
    }
    remote.stop();
    home.getFile().deleteRecursively();
}
} // namespace
