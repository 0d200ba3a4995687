// The renderer's side of run_remote_scene_bench.sh: it stands where the renderer's OSC
// server stands and answers every "/orvn/get_scene" with a scene of named sources that
// all moved since the last one, then reports the remote's process CPU over the measured
// part of the run. It fails when the remote asked for no scene in the measured part.
//   remote_scene_feed <sources> <warm-up seconds> <seconds> <remote pid> [port]
// With --stand-in-remote it is a stand-in for the remote instead, for the tests' short pass
// (run_feed_pass.sh): it asks for a scene every 40 ms, as the SCENE page does, and reads each
// reply as the remote does. On SIGTERM it fails unless it had scenes, each of <sources>
// sources moved since the last.
//   remote_scene_feed --stand-in-remote <sources> [port]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <juce_osc/juce_osc.h>

#include "Process_times.h"
#include "Scene_test_support.h"
#include "orvn_osc/OSCMessageEncoder.h"
#include "orvn_osc/OSCPacketDecoder.h"
#include "orvn_osc_client/OSCReplyParser.h"

namespace
{
struct Served
{
    int replies = 0;
    int other_requests = 0;
};

// Answers requests until `seconds` have passed on the millisecond counter, or until the first
// reply when `until_first`.
void serve (juce::DatagramSocket& socket, int sources, double seconds, float& phase, Served& served, bool until_first)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    std::vector<char> buffer (65536), reply;
    for (double now = juce::Time::getMillisecondCounterHiRes(); now < end;
         now = juce::Time::getMillisecondCounterHiRes())
    {
        if (socket.waitUntilReady (true, static_cast<int> (std::min (100.0, end - now) + 1.0)) != 1)
            continue;
        juce::String sender;
        int sender_port = 0;
        const int size = socket.read (buffer.data(), static_cast<int> (buffer.size()), false, sender, sender_port);
        if (size <= 0)
            continue;
        const auto element = orvn::decodeOSCPacket (buffer.data(), size);
        if (!element || !element->isMessage() ||
            element->getMessage().getAddressPattern().toString() != "/orvn/get_scene")
        {
            ++served.other_requests;
            continue;
        }
        // A turn of the circle in about ten seconds at 25 scenes a second.
        phase += 0.025f;
        if (!orvn::encodeOSCMessage (remote_test::scene_message (remote_test::circle_scene (sources, phase)), reply))
            continue;
        if (socket.write (sender, sender_port, reply.data(), static_cast<int> (reply.size())) > 0)
            ++served.replies;
        if (until_first && served.replies > 0)
            return;
    }
}

volatile std::sig_atomic_t stop_asked = 0;

int stand_in_remote (int sources, int port)
{
    std::signal (SIGTERM, [] (int) { stop_asked = 1; });
    juce::DatagramSocket socket;
    std::vector<char> request, buffer (65536);
    if (!socket.bindToPort (0, "127.0.0.1") || !orvn::encodeOSCMessage (juce::OSCMessage ("/orvn/get_scene"), request))
        return 1;
    int scenes = 0, wrong = 0;
    float last_x = 0.0f;
    auto next_request = juce::Time::getMillisecondCounterHiRes();
    while (stop_asked == 0)
    {
        if (juce::Time::getMillisecondCounterHiRes() >= next_request)
        {
            socket.write ("127.0.0.1", port, request.data(), static_cast<int> (request.size()));
            next_request += 40.0;
        }
        if (socket.waitUntilReady (true, 10) != 1)
            continue;
        const int size = socket.read (buffer.data(), static_cast<int> (buffer.size()), false);
        if (size <= 0)
            continue;
        const auto element = orvn::decodeOSCPacket (buffer.data(), size);
        const auto scene =
            element && element->isMessage() ? orvn::OSCReplyParser::parseScene (element->getMessage()) : std::nullopt;
        if (!scene || static_cast<int> (scene->sources.size()) != sources ||
            (scenes > 0 && scene->sources.front().position.x == last_x))
        {
            ++wrong;
            continue;
        }
        last_x = scene->sources.front().position.x;
        ++scenes;
    }
    std::printf ("stand-in remote: %d scenes, %d wrong replies\n", scenes, wrong);
    return scenes > 0 && wrong == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if ((argc == 3 || argc == 4) && std::string (argv[1]) == "--stand-in-remote")
        return stand_in_remote (std::atoi (argv[2]), argc == 4 ? std::atoi (argv[3]) : 1528);
    if (argc != 5 && argc != 6)
    {
        std::fprintf (stderr,
                      "usage: %s <sources> <warm-up seconds> <seconds> <remote pid> [port]\n"
                      "       %s --stand-in-remote <sources> [port]\n",
                      argv[0],
                      argv[0]);
        return 2;
    }
    const int sources = std::atoi (argv[1]);
    const double warm_up = std::atof (argv[2]), seconds = std::atof (argv[3]);
    const auto remote = static_cast<pid_t> (std::atoi (argv[4]));
    const int port = argc == 6 ? std::atoi (argv[5]) : 1528;

    juce::DatagramSocket socket;
    if (!socket.bindToPort (port, "127.0.0.1"))
    {
        std::fprintf (stderr, "cannot bind 127.0.0.1:%d\n", port);
        return 1;
    }
    float phase = 0.0f;
    // The remote starts slowly on a loaded machine: the warm-up counts from its first request.
    constexpr double start_limit = 60.0;
    Served warming, measured;
    serve (socket, sources, start_limit, phase, warming, true);
    if (warming.replies == 0)
    {
        std::fprintf (stderr, "the remote asked for no scene in %.0f s\n", start_limit);
        return 1;
    }
    serve (socket, sources, warm_up, phase, warming, false);
    const auto before = program_bench::read_process_times (remote);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    serve (socket, sources, seconds, phase, measured, false);
    const auto after = program_bench::read_process_times (remote);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    if (measured.replies == 0)
    {
        std::fprintf (stderr, "the remote asked for no scene in the measured %.1f s\n", wall);
        return 1;
    }
    const auto shares = program_bench::core_shares (remote, before, after, wall);
    // The busiest thread after the message thread.
    std::string next_thread = "none";
    for (const auto& [name, share] : shares.by_thread)
        if (name != "message")
        {
            char text[64];
            std::snprintf (text, sizeof (text), "%s=%.1f%%", name.c_str(), share);
            next_thread = text;
            break;
        }
    std::printf ("sources=%d core_share=%.1f%% message_thread=%.1f%% scenes_per_s=%.1f next_thread=%s\n",
                 sources,
                 shares.process,
                 shares.message_thread,
                 measured.replies / wall,
                 next_thread.c_str());
    return 0;
}
