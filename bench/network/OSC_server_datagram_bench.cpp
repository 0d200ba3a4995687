// 200,000 datagrams from two loopback senders at the renderer's OSC server, each sender
// mixing master gains, garbage and "/orvn/get_scene" requests for a scene of 256 sources.
// Reports, per sender, the replies and reply bytes per second it drew (the budget is 200
// replies and 4 MiB a second), how often the settings file was written (at most once a
// second), and how late a 10 ms message-thread timer ran meanwhile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "Bench_timing.h"
#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "Message_loop.h"
#include "Osc_datagram.h"
#include "zk_utils/AppProperties.h"

namespace
{
using bench::Clock;
using bench::osc_datagram;
using bench::percentile;
using bench::Timer_function;

constexpr int datagrams_per_sender = 100000;

// Filled by one sender thread; the benchmark reads it once that thread is joined.
struct Sender_result
{
    std::atomic<long> replies{0};
    std::atomic<long> bytes{0};
};

// Sends its share in bursts the socket buffers hold, reading the replies in between.
void run_sender (const char* address, int port, Sender_result& result, std::atomic<bool>& done)
{
    juce::DatagramSocket socket;
    socket.bindToPort (0, address);
    const std::string packets[] = {osc_datagram (juce::OSCMessage ("/orvn/master/gain", 0.5f)),
                                   std::string ("\x01\x02 not OSC at all"),
                                   osc_datagram (juce::OSCMessage ("/orvn/get_scene"))};
    // Larger than any UDP payload, so no reply is cut short and the byte count is exact.
    std::vector<char> buffer (65536);
    auto drain = [&]
    {
        // A timeout of 0 only asks whether a reply is waiting, so draining ends at once when there
        // is none and does not hold up the sending.
        while (socket.waitUntilReady (true, 0) == 1)
        {
            const auto n = socket.read (buffer.data(), static_cast<int> (buffer.size()), false);
            if (n <= 0)
                break;
            ++result.replies;
            result.bytes += n;
        }
    };
    for (int i = 0; i < datagrams_per_sender; ++i)
    {
        // The three packets take turns: of 100,000 datagrams 33,334 are gains, 33,333 garbage and
        // 33,333 scene requests.
        const auto& packet = packets[static_cast<std::size_t> (i % 3)];
        socket.write ("127.0.0.1", port, packet.data(), static_cast<int> (packet.size()));
        // Pauses after datagrams 32, 64 and so on, 3,125 times in all, so the sending takes at
        // least 1.56 s however fast the machine is.
        if (i % 32 == 31)
        {
            drain();
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }
    // Replies to the last burst may still be on their way, so reading goes on for half a second
    // after the last datagram.
    const auto end = Clock::now() + std::chrono::milliseconds (500);
    while (Clock::now() < end)
        drain();
    // Set last, when both counts are final, as the benchmark's loop waits for it.
    done = true;
}

void BM_osc_server_datagram_load (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce_running;
    bench::Message_loop loop;
    juce::TemporaryFile settings_root;
    settings_root.getFile().createDirectory();
    // Both roots are set before the processor is built and before getInstance is called, so that
    // the settings are kept in the temporary directory and not among the user's own.
    zk::AppProperties::user_root = settings_root.getFile();
    zk::AppProperties::system_root = settings_root.getFile();

    for (auto _ : state)
    {
        Processor_environment environment;
        // Port 0 again: the port really bound is asked of the server below and handed to the
        // senders.
        environment.osc = {"127.0.0.1", 0};
        auto processor = std::make_shared<OrvaneAudioProcessor> (std::move (environment));
        processor->setPlayConfigDetails (256, 2, 48000.0, 256);
        processor->with_sources (
            [] (std::vector<zk::orvane::model::Source>& sources)
            {
                for (int i = 0; i < 256; ++i)
                {
                    auto& s = sources[static_cast<std::size_t> (i)];
                    s.channel = i;
                    // Copies the 20 characters without a terminator, so the name must already have
                    // room for 20 bytes.
                    std::memcpy (s.name.data(), "A source with a name", 20);
                }
                return 0;
            });
        const auto port = processor->osc_server.listening_port();
        const auto settings_file = zk::AppProperties::getInstance()->getUserSettings()->getFile();

        std::vector<double> lateness_ms;
        auto last_tick = Clock::now();
        Timer_function ticker (
            10,
            [&]
            {
                const auto now = Clock::now();
                // Lateness is the gap since the last tick beyond the 10 ms period: a gap of 25 ms
                // counts as 15, one of 8 ms as 0.
                lateness_ms.push_back (
                    std::max (0.0, std::chrono::duration<double, std::milli> (now - last_tick).count() - 10.0));
                last_tick = now;
            });
        int writes = 0;
        auto last_write = settings_file.getLastModificationTime();
        Timer_function write_watch (5,
                                    [&]
                                    {
                                        const auto modified = settings_file.getLastModificationTime();
                                        // A write shows as a changed modification time, so writes
                                        // falling between two looks 5 ms apart count as one.
                                        if (modified != last_write)
                                            ++writes;
                                        last_write = modified;
                                    });

        Sender_result a, b;
        std::atomic<bool> a_done{false}, b_done{false};
        const auto start = Clock::now();
        std::thread first (run_sender, "127.0.0.1", port, std::ref (a), std::ref (a_done));
        std::thread second (run_sender, "127.0.0.2", port, std::ref (b), std::ref (b_done));
        // Runs the message loop here instead of going straight to the joins, which would block
        // this thread and stop both timers. Their callbacks run on this same thread, so
        // lateness_ms and writes need no lock.
        loop.run_until ([&] { return a_done && b_done; }, std::chrono::hours (1));
        first.join();
        second.join();
        // Includes each sender's closing half second of reading, and both senders' rates are
        // divided by this one time, even if one finished earlier.
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();

        state.counters["seconds"] = seconds;
        state.counters["sender_a_replies_per_s"] = static_cast<double> (a.replies) / seconds;
        state.counters["sender_a_MiB_per_s"] = static_cast<double> (a.bytes) / seconds / (1024.0 * 1024.0);
        state.counters["sender_b_replies_per_s"] = static_cast<double> (b.replies) / seconds;
        state.counters["sender_b_MiB_per_s"] = static_cast<double> (b.bytes) / seconds / (1024.0 * 1024.0);
        state.counters["settings_writes_per_s"] = writes / seconds;
        state.counters["lateness_p50_ms"] = percentile (lateness_ms, 0.5);
        state.counters["lateness_p99_ms"] = percentile (lateness_ms, 0.99);
        // A share of 1.0 gives an index one past the end, which percentile caps at the last sorted
        // value: the maximum.
        state.counters["lateness_max_ms"] = percentile (lateness_ms, 1.0);
        processor.reset();
    }
    // Comes after the last processor is gone and while settings_root is still alive.
    zk::AppProperties::deleteInstance();
}
} // namespace

// Wall time is reported because the senders work on their own threads and partly sleep, which this
// thread's CPU time would not show.
BENCHMARK (BM_osc_server_datagram_load)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
