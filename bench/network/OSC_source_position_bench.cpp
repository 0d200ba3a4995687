// OSC positions moving OSC proxy sources on the real plug-in link: 64 or 256 proxies,
// each moved at 100 Hz by "/orvn/source/position" datagrams (one per source and move, or
// up to 64 sources in one) for 10 s, pumped every 20 ms while the link is polled every 10 ms, all on the message
// thread; a subscribed plug-in hears every forward. Reports the message thread's share
// of one core, the send-to-forward latency at the plug-in (p50, p99), packets the OSC
// receiver dropped, and sources whose final position is wrong (must be 0).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>
#include <sys/resource.h>

#include "Bench_pass.h"
#include "Bench_timing.h"
#include "Loopback_link.h"
#include "Message_loop.h"
#include "Network/OSC/Sources/OSC2ORVNProxySourceCollection.h"
#include "Source_table_host.h"
#include "orvn_model/SourceStateSynchroniser.h"
#include "orvn_osc/Receive_buffer.h"

namespace
{
namespace model = zk::orvane::model;
using namespace bench;
using networking::testing::Source_table_host;

const int ticks = static_cast<int> (orvn_bench::iterations (1000)); // 10 s at 100 Hz
constexpr int first_code = 1000;

// The link of the bench; no source is dragged, every moved source is a claimed proxy.
class Bench_host : public Proxy_source_host
{
public:
    explicit Bench_host (networking::PluginLinkServer& s) : server (s) {}
    int link_port() const override { return int (server.listening_port()); }
    int input_channel_count() const override { return 256; }
    void drag_sources_to (const std::vector<Channel_position>& positions) override { drags += positions.size(); }
    networking::PluginLinkServer& server;
    std::size_t drags = 0;
};

// Every tick has its own x: the middle of one 16-bit step of the wire's compact
// position, so that the float32 of OSC lands in the same step.
double position_of (int code)
{
    return (code + 0.5 + 32768.0) * 2.0 / 65535.0 - 1.0;
}

int code_of (double position)
{
    return int (std::floor ((position + 1.0) * 65535.0 * 0.5 - 32768.0 + 1e-6));
}

double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return double (t.tv_sec) + double (t.tv_nsec) * 1e-9;
}

double process_cpu_seconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return double (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Datagrams the machine's UDP sockets dropped for a full receive buffer (all sockets).
long long udp_receive_buffer_errors()
{
    std::ifstream snmp ("/proc/net/snmp");
    std::string line, names;
    while (std::getline (snmp, line))
    {
        if (line.rfind ("Udp: ", 0) != 0)
            continue;
        if (names.empty())
        {
            names = line;
            continue;
        }
        std::istringstream name_fields (names), value_fields (line);
        std::string name, value;
        while (name_fields >> name && value_fields >> value)
            if (name == "RcvbufErrors")
                return std::stoll (value);
    }
    return 0;
}

void BM_osc_positions_moving_proxies (benchmark::State& state)
{
    const int count = int (state.range (0));
    const int groups_per_datagram = int (state.range (1));
    const juce::ScopedJuceInitialiser_GUI juce_running;
    bench::Message_loop loop;
    for (auto _ : state)
    {
        auto table = std::make_shared<Source_table_host> (std::size_t (count));
        Loopback_link link (table);
        auto& server = link.server;
        auto& listener = link.listener;
        Bench_host host (server);

        Quiet_logger logger;
        juce::DatagramSocket socket;
        enlarge_receive_buffer (socket); // as the OSC server does
        socket.bindToPort (0, "127.0.0.1");
        orvn::OSCReceiver receiver;
        receiver.connectToSocket (socket);
        auto collection = std::make_unique<OSC2ORVNProxySourceCollection> (host, logger, "127.0.0.1", receiver);
        collection->setSourceCount (std::size_t (count));

        Timer_function poll (10, [&] { server.poll(); });
        Timer_function pump (20, [&] { collection->pump(); });
        const auto all_claimed = [&]
        {
            const juce::ScopedLock guard (collection->lock);
            return std::all_of (
                collection->sources.begin(), collection->sources.end(), [] (auto& p) { return p->channel_claimed; });
        };
        if (!loop.run_until (all_claimed, std::chrono::seconds (30)))
        {
            state.SkipWithError ("the proxies did not all claim their channels");
            return;
        }
        loop.run_for (std::chrono::milliseconds (200));
        const auto calls_before = listener.call_count();

        // Send time of each (tick, channel), written by the sender before it sends.
        std::vector<Clock::time_point> sent_at (std::size_t (ticks * count));
        std::atomic<bool> done{false};
        std::thread sender_thread (
            [&]
            {
                juce::OSCSender sender;
                sender.connect ("127.0.0.1", socket.getBoundPort());
                auto next = Clock::now();
                for (int tick = 0; tick < ticks; ++tick)
                {
                    const float x = float (position_of (first_code + tick));
                    for (int channel = 0; channel < count; channel += groups_per_datagram)
                    {
                        juce::OSCMessage message ("/orvn/source/position");
                        const int end = std::min (count, channel + groups_per_datagram);
                        for (int c = channel; c < end; ++c)
                        {
                            message.addInt32 (c + 1);
                            message.addFloat32 (x);
                            message.addFloat32 (0.0f);
                            message.addFloat32 (0.0f);
                        }
                        const auto now = Clock::now();
                        for (int c = channel; c < end; ++c)
                            sent_at[std::size_t (tick * count + c)] = now;
                        sender.send (message);
                    }
                    next += std::chrono::milliseconds (10);
                    std::this_thread::sleep_until (next);
                }
                done = true;
            });

        const auto kernel_drops_before = udp_receive_buffer_errors();
        const auto wall_start = Clock::now();
        const auto thread_start = thread_cpu_seconds();
        const auto process_start = process_cpu_seconds();
        loop.run_until ([&] { return done.load(); }, std::chrono::hours (1));
        const double wall = std::chrono::duration<double> (Clock::now() - wall_start).count();
        const double thread_cpu = thread_cpu_seconds() - thread_start;
        const double process_cpu = process_cpu_seconds() - process_start;
        sender_thread.join();

        // The last moves are still on their way; wait for the renderer to hold them all.
        const int final_code = first_code + ticks - 1;
        const auto all_final = [&]
        {
            return std::all_of (table->sources.begin(),
                                table->sources.begin() + count,
                                [&] (const model::Source& s) { return code_of (s.position.x) == final_code; });
        };
        const auto settle_start = Clock::now();
        loop.run_until (all_final, std::chrono::seconds (5));
        const double settle_ms = milliseconds (Clock::now() - settle_start);
        loop.run_for (std::chrono::milliseconds (200));

        std::vector<double> latency_ms;
        std::vector<int> last_code (std::size_t (count), 0);
        const auto calls = listener.calls();
        for (std::size_t i = calls_before; i < calls.size(); ++i)
        {
            if (calls[i].method != "apply_source_diff" || !calls[i].diff.__isset.position)
                continue;
            model::Source seen;
            seen.channel = 0; // a held source, as the diff expects
            model::SourceStateSynchroniser::applyDiff (seen, calls[i].diff, 0);
            const int channel = calls[i].diff.source_index;
            const int tick = code_of (seen.position.x) - first_code;
            if (channel < 0 || channel >= count || tick < 0 || tick >= ticks)
                continue;
            last_code[std::size_t (channel)] = tick + first_code;
            latency_ms.push_back (milliseconds (calls[i].received_at - sent_at[std::size_t (tick * count + channel)]));
        }

        int wrong = 0;
        for (int channel = 0; channel < count; ++channel)
            if (last_code[std::size_t (channel)] != final_code ||
                code_of (table->sources[std::size_t (channel)].position.x) != final_code)
                ++wrong;

        state.counters["message_thread_core_share_%"] = 100.0 * thread_cpu / wall;
        state.counters["process_core_share_%"] = 100.0 * process_cpu / wall;
        state.counters["latency_p50_ms"] = percentile (latency_ms, 0.5);
        state.counters["latency_p99_ms"] = percentile (latency_ms, 0.99);
        state.counters["forwards"] = double (latency_ms.size());
        state.counters["datagrams"] = double (ticks * ((count + groups_per_datagram - 1) / groups_per_datagram));
        state.counters["dropped_datagrams"] = double (receiver.getNumDroppedPackets());
        state.counters["wrong_final_positions"] = wrong;
        state.counters["settle_after_last_send_ms"] = settle_ms;
        state.counters["kernel_receive_buffer_drops"] = double (udp_receive_buffer_errors() - kernel_drops_before);
        state.counters["synthetic_drags"] = double (host.drags);

        pump.stopTimer();
        collection.reset();
        receiver.disconnect();
        loop.run_for (std::chrono::milliseconds (100));
    }
}
// Arguments: proxies, position groups per datagram (1: a datagram per source and move).
BENCHMARK (BM_osc_positions_moving_proxies)
    ->Args ({64, 1})
    ->Args ({64, 64})
    ->Args ({256, 64})
    ->Args ({256, 1})
    ->Iterations (1)
    ->Unit (benchmark::kSecond)
    ->UseRealTime();
} // namespace
