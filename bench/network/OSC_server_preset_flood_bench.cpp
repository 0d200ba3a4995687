// Four loopback addresses ask the renderer's OSC server for the preset list 2,000 times a
// second each, with 600 presets in the folder, while a fifth address pings every 10 ms with
// a counter. Reports the ping round trip (p50, p99, max) during the flood and after it, the
// pings never answered, the requests each flooding address sent and the lists it drew (its
// reply budget caps them).
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "Bench_pass.h"
#include "Bench_timing.h"
#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "Message_loop.h"
#include "Osc_datagram.h"
#include "orvn_osc/Osc_address_table.h"
#include "zk_utils/AppProperties.h"

namespace
{
using bench::Clock;
using bench::milliseconds;
using bench::osc_datagram;
using bench::percentile;

constexpr int flooding_addresses = 4;
constexpr int requests_per_second = 2000;
constexpr int presets = 600;
const auto flood_time = orvn_bench::run_length (std::chrono::milliseconds (10000));
const auto after_time = orvn_bench::run_length (std::chrono::milliseconds (3000));
constexpr auto ping_period = std::chrono::milliseconds (10);

// Requests the list on a fixed schedule (two every millisecond) and reads what comes back.
void flood (const std::string& address,
            int port,
            std::atomic<bool>& stop,
            std::atomic<long>& requests,
            std::atomic<long>& lists)
{
    juce::DatagramSocket socket;
    socket.bindToPort (0, address);
    const auto request = osc_datagram (juce::OSCMessage (orvn::address_of (orvn::Osc_handler::get_preset_list)));
    std::vector<char> buffer (65536);
    constexpr auto step = std::chrono::microseconds (1000);
    constexpr int per_step = requests_per_second / 1000;
    auto next = Clock::now();
    while (!stop)
    {
        for (int i = 0; i < per_step; ++i)
            if (socket.write ("127.0.0.1", port, request.data(), static_cast<int> (request.size())) > 0)
                ++requests;
        while (socket.waitUntilReady (true, 0) == 1 &&
               socket.read (buffer.data(), static_cast<int> (buffer.size()), false) > 0)
            ++lists;
        next += step;
        std::this_thread::sleep_until (next);
    }
}

// Pings with a counter and times each pong by the counter it carries back.
class Pinger
{
public:
    explicit Pinger (int server_port) : port (server_port) { socket.bindToPort (0, "127.0.0.5"); }

    // Pings until the deadline; the round trips measured go to times.
    void run_until (Clock::time_point end, std::vector<double>& times, long& lost)
    {
        std::map<std::int32_t, Clock::time_point> waiting;
        auto next = Clock::now();
        while (Clock::now() < end)
        {
            const auto ping = osc_datagram (juce::OSCMessage (orvn::address_of (orvn::Osc_handler::ping), counter));
            waiting[counter++] = Clock::now();
            socket.write ("127.0.0.1", port, ping.data(), static_cast<int> (ping.size()));
            next += ping_period;
            while (Clock::now() < next)
                take_pong (waiting, times);
        }
        // A ping whose pong did not come within 500 ms of the phase's end is lost.
        const auto late = Clock::now() + std::chrono::milliseconds (500);
        while (!waiting.empty() && Clock::now() < late)
            take_pong (waiting, times);
        lost += static_cast<long> (waiting.size());
    }

private:
    // Reads a pong if one comes within a millisecond; it ends with the counter (big-endian int32).
    void take_pong (std::map<std::int32_t, Clock::time_point>& waiting, std::vector<double>& times)
    {
        if (socket.waitUntilReady (true, 1) != 1)
            return;
        const auto n = socket.read (buffer.data(), static_cast<int> (buffer.size()), false);
        if (n < 4)
            return;
        std::uint32_t raw = 0;
        std::memcpy (&raw, buffer.data() + n - 4, 4);
        const auto value = static_cast<std::int32_t> (juce::ByteOrder::swapIfLittleEndian (raw));
        if (const auto sent = waiting.find (value); sent != waiting.end())
        {
            times.push_back (milliseconds (Clock::now() - sent->second));
            waiting.erase (sent);
        }
    }

    int port;
    juce::DatagramSocket socket;
    std::vector<char> buffer = std::vector<char> (65536);
    std::int32_t counter = 0;
};

void BM_osc_server_ping_during_preset_list_flood (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce_running;
    bench::Message_loop loop;
    juce::TemporaryFile settings_root;
    settings_root.getFile().createDirectory();
    zk::AppProperties::user_root = settings_root.getFile();
    zk::AppProperties::system_root = settings_root.getFile();

    for (auto _ : state)
    {
        Processor_environment environment;
        environment.osc = {"127.0.0.1", 0};
        auto processor = std::make_shared<OrvaneAudioProcessor> (std::move (environment));
        // Presets saved earlier: the folder did not change in the last second.
        const auto folder = processor->getPresetDirectory();
        for (int i = 0; i < presets; ++i)
            folder.getChildFile ("Show preset " + juce::String (i).paddedLeft ('0', 3) + ".ORVNSettings")
                .replaceWithText ("<PROPERTIES/>");
        folder.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1));
        const auto port = processor->osc_server.listening_port();

        std::atomic<bool> stop{false};
        std::atomic<long> requests{0};
        std::array<std::atomic<long>, flooding_addresses> lists{};
        std::vector<std::thread> flooders;
        std::vector<double> during, after;
        long lost_during = 0, lost_after = 0;
        std::atomic<bool> done{false};
        const auto start = Clock::now();
        for (int i = 0; i < flooding_addresses; ++i)
            flooders.emplace_back (flood,
                                   "127.0.0." + std::to_string (i + 1),
                                   port,
                                   std::ref (stop),
                                   std::ref (requests),
                                   std::ref (lists[static_cast<std::size_t> (i)]));
        std::thread pinging (
            [&]
            {
                Pinger pinger (port);
                pinger.run_until (start + flood_time, during, lost_during);
                stop = true;
                pinger.run_until (Clock::now() + after_time, after, lost_after);
                done = true;
            });
        loop.run_until ([&] { return done.load(); }, std::chrono::minutes (5));
        pinging.join();
        for (auto& flooder : flooders)
            flooder.join();

        const auto flood_seconds = std::chrono::duration<double> (flood_time).count();
        state.counters["ping_during_p50_ms"] = percentile (during, 0.5);
        state.counters["ping_during_p99_ms"] = percentile (during, 0.99);
        state.counters["ping_during_max_ms"] = percentile (during, 1.0);
        state.counters["ping_after_p50_ms"] = percentile (after, 0.5);
        state.counters["ping_after_p99_ms"] = percentile (after, 0.99);
        state.counters["ping_after_max_ms"] = percentile (after, 1.0);
        state.counters["pings_lost_during"] = static_cast<double> (lost_during);
        state.counters["pings_lost_after"] = static_cast<double> (lost_after);
        state.counters["requests_per_s_per_address"] =
            static_cast<double> (requests) / flood_seconds / flooding_addresses;
        long fewest = lists[0], most = lists[0];
        for (const auto& count : lists)
        {
            fewest = std::min (fewest, count.load());
            most = std::max (most, count.load());
        }
        state.counters["lists_per_s_fewest"] = static_cast<double> (fewest) / flood_seconds;
        state.counters["lists_per_s_most"] = static_cast<double> (most) / flood_seconds;
        processor.reset();
    }
    zk::AppProperties::deleteInstance();
}
} // namespace

BENCHMARK (BM_osc_server_ping_during_preset_list_flood)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
