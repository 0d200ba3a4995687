// Load on the plug-in link: N plug-ins, each holding its own source and moving it at
// 100 Hz for 10 s, all subscribed, so every diff is forwarded to the N - 1 others; or
// ("listened") none of them subscribed and one more plug-in, holding no source, listening
// to all of them, as a DAW session with one scene view has it.
// Reports forwards per second, forward latency (send to arrival at another plug-in,
// p50 and p99) and lost forwards (must be 0). The link runs on one thread of its own,
// as on the message thread: once waiting for work without a pause ("continuous"), once
// polled every 10 ms as the program's timer does ("10 ms timer").
#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <benchmark/benchmark.h>
#include <boost/asio/ip/udp.hpp>
#include <boost/endian/conversion.hpp>
#include <gen-cpp/OrvanePlugin.h>
#include <gen-cpp/OrvaneRenderer.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include "Bench_pass.h"
#include "Loopback_announcements.h"
#include "Network/PluginLinkServer.h"
#include "Source_table_host.h"

namespace
{
namespace model = zk::orvane::model;
using Clock = std::chrono::steady_clock;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TMemoryBuffer;

constexpr auto send_period = std::chrono::milliseconds (10);
const auto load_duration = orvn_bench::run_length (std::chrono::milliseconds (10000));
// 10000 ms at 10 ms a move gives 1000 moves. The move number travels in a 16-bit x, so it must not
// exceed 32767, which limits the run to about 327 s.
const int moves_per_plugin = static_cast<int> (load_duration / send_period);

int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count();
}

// Send times shared by all plug-in threads: the sender stamps a move's slot and each receiver
// looks it up to get the latency. The table is sized once, as a vector of atomics cannot grow.
struct Shared
{
    explicit Shared (int plugins_)
        : plugins (plugins_), sent_at (static_cast<std::size_t> (plugins_ * moves_per_plugin))
    {
    }

    std::atomic<int64_t>& stamp (int plugin, int move)
    {
        // One row per plug-in: with 1000 moves each, move 5 of plug-in 2 is slot 2005.
        return sent_at[static_cast<std::size_t> (plugin * moves_per_plugin + move)];
    }

    // Counts the plug-ins that hold a source; the listener is not included.
    int plugins;
    std::vector<std::atomic<int64_t>> sent_at;
    std::atomic<bool> sending_done{false};
    std::atomic<int64_t> sent{0};
};

// One plug-in: a real Thrift client for its calls, and a frame reader for the renderer's.
class Load_plugin
{
public:
    // A channel below 0 makes the listener: it holds no source and moves nothing.
    Load_plugin (unsigned short port, int channel_, bool subscribed_, Shared& shared_)
        : channel (channel_), subscribed (subscribed_), shared (shared_)
    {
        socket = std::make_shared<apache::thrift::transport::TSocket> ("127.0.0.1", port);
        // Without this the socket could hold back a small diff until earlier data is acknowledged,
        // which would show up as forward latency.
        socket->setNoDelay (true);
        socket->open();
        auto framed = std::make_shared<apache::thrift::transport::TFramedTransport> (socket);
        client = std::make_unique<model::OrvaneRendererClient> (std::make_shared<TBinaryProtocol> (framed));
        if (!subscribed)
            client->set_source_subscribe_to_scene_updates (false);
    }

    // Only sends the request. The answer comes back as a frame of its own, so claimed() turns true
    // during a later receive().
    void claim()
    {
        model::SourceDiff diff;
        diff.source_index = static_cast<int16_t> (channel);
        diff.__set_channel (static_cast<int16_t> (channel));
        client->apply_source_diff (diff);
    }

    bool claimed() const { return claim_succeeded; }

    void move (int index)
    {
        model::SourceDiff diff;
        diff.source_index = static_cast<int16_t> (channel);
        // x carries the move number. Together with source_index it lets on_frame find the send
        // time, so the link must forward both unchanged.
        diff.position.__set_x (static_cast<int16_t> (index));
        diff.position.__set_y (static_cast<int16_t> (channel));
        diff.__isset.position = true;
        // Stamped before the send, because another plug-in may receive the forward before the call
        // below returns. The latency therefore includes serialising and writing the diff.
        shared.stamp (channel, index).store (now_ns(), std::memory_order_release);
        client->apply_source_diff (diff);
        shared.sent.fetch_add (1, std::memory_order_relaxed);
    }

    // Reads whatever has arrived, waiting at most timeout (to the microsecond: a plug-in
    // that spins while it waits would take the processor from the link it measures).
    void receive (std::chrono::nanoseconds timeout)
    {
        pollfd ready{socket->getSocketFD(), POLLIN, 0};
        // The caller's deadline may pass between its check and this call, and ppoll rejects a
        // negative time. A wait of 9300000 ns becomes 0 s and 9300000 ns.
        const auto wait = std::max (timeout, std::chrono::nanoseconds (0));
        const timespec limit{static_cast<time_t> (wait.count() / 1'000'000'000),
                             static_cast<long> (wait.count() % 1'000'000'000)};
        if (::ppoll (&ready, 1, &limit, nullptr) <= 0)
            return;
        const auto old_size = pending.size();
        // Grows by one read's worth and then shrinks to what arrived. A count of 0 or -1 restores
        // the old size, so an unfinished frame from before is kept.
        pending.resize (old_size + 65536);
        const auto count = ::recv (socket->getSocketFD(), pending.data() + old_size, 65536, MSG_DONTWAIT);
        pending.resize (old_size + static_cast<std::size_t> (std::max<ssize_t> (count, 0)));
        // Marks how far whole frames have been handled. They are erased together at the end, so
        // the remaining bytes are moved once and not once per frame.
        std::size_t used = 0;
        while (pending.size() - used >= 4)
        {
            const auto length = boost::endian::load_big_u32 (pending.data() + used);
            if (pending.size() - used - 4 < length)
                break;
            // The frame is passed as a pointer into pending, so on_frame must not change that
            // vector.
            on_frame (pending.data() + used + 4, length);
            used += 4 + length;
        }
        pending.erase (pending.begin(), pending.begin() + static_cast<std::ptrdiff_t> (used));
    }

    // Body of each plug-in thread. It meets the others at the barrier three times: when its claim
    // is granted, when the broadcasts have settled, and when its moves are sent. plugin_link_load
    // waits at the same three points, so adding or removing one here must be matched there, or the
    // threads wait for ever.
    void run (std::barrier<>& start)
    {
        const bool moving = channel >= 0;
        if (moving)
            claim();
        while (moving && !claimed())
            receive (std::chrono::milliseconds (5));
        start.arrive_and_wait();
        // Let every plug-in's claim broadcasts settle before the clock starts.
        const auto settle_until = Clock::now() + std::chrono::milliseconds (300);
        while (Clock::now() < settle_until)
            receive (std::chrono::milliseconds (5));
        start.arrive_and_wait();

        auto next = Clock::now();
        for (int index = 0; index < moves_per_plugin; ++index)
        {
            if (moving)
                move (index);
            // Counted from the planned time, not from now, so one late move does not shift the
            // rest. The spare time goes into receiving, so that forwards are stamped soon after
            // they arrive. The listener keeps the same schedule without moving.
            next += send_period;
            while (Clock::now() < next)
                receive (next - Clock::now());
        }
        start.arrive_and_wait();
        // With 8 plug-ins and 1000 moves each, a subscribed mover waits for 7 * 1000 forwards, the
        // listener for 8 * 1000, and an unsubscribed mover for none.
        const auto expected =
            !subscribed ? 0 : static_cast<int64_t> (moves_per_plugin) * (moving ? shared.plugins - 1 : shared.plugins);
        // Forwards still on their way get up to 5 s to arrive; what is missing after that shows as
        // lost.
        const auto give_up = Clock::now() + std::chrono::seconds (5);
        while (forwards < expected && Clock::now() < give_up)
            receive (std::chrono::milliseconds (5));
    }

    int64_t forwards = 0;
    std::vector<float> latencies_us;

private:
    void on_frame (const uint8_t* data, uint32_t length)
    {
        // The cast is needed only because TMemoryBuffer takes a non-const pointer; it merely reads
        // here. It does not copy, so it must not outlive the call.
        auto buffer = std::make_shared<TMemoryBuffer> (const_cast<uint8_t*> (data), length);
        TBinaryProtocol in (buffer);
        std::string name;
        apache::thrift::protocol::TMessageType type;
        int32_t sequence = 0;
        in.readMessageBegin (name, type, sequence);
        if (name == "post_set_source_channel_result")
        {
            model::OrvanePlugin_post_set_source_channel_result_args args;
            args.read (&in);
            claim_succeeded = args.result == model::Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED;
        }
        else if (name == "apply_source_diff")
        {
            model::OrvanePlugin_apply_source_diff_args args;
            args.read (&in);
            const auto sender = args.diff.source_index;
            const auto index = args.diff.position.x;
            // Both numbers come off the wire and index the table of send times, so anything
            // outside it is dropped before the lookup.
            if (sender < 0 || sender >= shared.plugins || index < 0 || index >= moves_per_plugin)
                return;
            // The acquire pairs with the release store in move(). The difference is in nanoseconds
            // and is kept in microseconds.
            const auto sent = shared.stamp (sender, index).load (std::memory_order_acquire);
            latencies_us.push_back (static_cast<float> (now_ns() - sent) / 1000.0f);
            ++forwards;
        }
    }

    // Serves as source index, channel and row in the table of send times; below 0 for the
    // listener.
    int channel;
    bool subscribed;
    Shared& shared;
    std::shared_ptr<apache::thrift::transport::TSocket> socket;
    std::unique_ptr<model::OrvaneRendererClient> client;
    // Received bytes not yet handled, at most an unfinished frame between calls.
    std::vector<uint8_t> pending;
    bool claim_succeeded = false;
};

// Starts the link thread, then one thread per plug-in, and itself only keeps time at the barrier.
// Results are gathered after the joins, so the plug-ins' counts and latencies need no lock.
void plugin_link_load (benchmark::State& state, bool timer_polled, bool listened = false)
{
    const int plugins = static_cast<int> (state.range (0));
    for (auto _ : state)
    {
        networking::testing::Loopback_announcements announcements;
        auto host = std::make_shared<networking::testing::Source_table_host>();
        networking::PluginLinkServer server (host, announcements.link_settings());
        if (!server.restart_listener())
        {
            state.SkipWithError ("no listener");
            return;
        }
        const auto port = server.listening_port();
        const auto created = Clock::now();

        std::atomic<bool> stop{false};
        double link_cpu_seconds = 0;
        std::thread link_thread (
            [&]
            {
                auto next = Clock::now();
                while (!stop.load())
                {
                    if (timer_polled)
                    {
                        server.poll();
                        // The schedule is fixed, so missed ticks are made up. After a poll from
                        // 100 to 135 ms, the ticks for 110, 120 and 130 follow without a pause.
                        next += std::chrono::milliseconds (10);
                        std::this_thread::sleep_until (next);
                    }
                    else
                    {
                        // Handles work as it comes, but returns after a millisecond so that stop
                        // is noticed.
                        server.context().run_for (std::chrono::milliseconds (1));
                    }
                }
                // This clock covers the calling thread only, so it has to be read here, before the
                // thread ends.
                timespec used{};
                ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &used);
                link_cpu_seconds = static_cast<double> (used.tv_sec) + static_cast<double> (used.tv_nsec) * 1e-9;
            });

        // Declared before the clients, which keep a reference to it and so must be destroyed
        // first.
        Shared shared (plugins);
        std::vector<std::unique_ptr<Load_plugin>> clients;
        for (int i = 0; i < plugins; ++i)
            clients.push_back (std::make_unique<Load_plugin> (port, i, !listened, shared));
        if (listened)
            clients.push_back (std::make_unique<Load_plugin> (port, -1, true, shared));
        // The extra place is for this thread, which takes part in each meeting to time the
        // sending.
        std::barrier start (static_cast<std::ptrdiff_t> (clients.size()) + 1);
        std::vector<std::thread> threads;
        for (auto& client : clients)
            threads.emplace_back ([&start, &client] { client->run (start); });

        start.arrive_and_wait();
        start.arrive_and_wait();
        // Runs from the second meeting to the third, so the seconds cover the sending alone.
        // Forwards that arrive in the drain afterwards still count towards the total.
        const auto began = Clock::now();
        start.arrive_and_wait();
        const auto seconds = std::chrono::duration<double> (Clock::now() - began).count();
        for (auto& thread : threads)
            thread.join();
        // Stopped only after the plug-ins have finished, since they rely on the link while they
        // drain.
        stop = true;
        link_thread.join();

        std::vector<float> latencies;
        int64_t forwards = 0;
        for (auto& client : clients)
        {
            latencies.insert (latencies.end(), client->latencies_us.begin(), client->latencies_us.end());
            forwards += client->forwards;
        }
        // Based on the moves really sent: 8000 moves from 8 plug-ins make 56000 forwards when all
        // are subscribed, and 8000 with the single listener.
        const auto expected = shared.sent.load() * (listened ? 1 : plugins - 1);
        auto percentile = [&] (double p)
        {
            if (latencies.empty())
                return 0.0;
            const auto at = static_cast<std::size_t> (p * static_cast<double> (latencies.size() - 1));
            // Reorders latencies in place, which does not matter to the next call, as a rank does
            // not depend on the order.
            std::nth_element (latencies.begin(), latencies.begin() + static_cast<std::ptrdiff_t> (at), latencies.end());
            return static_cast<double> (latencies[at]);
        };
        state.counters["forwards_per_s"] = static_cast<double> (forwards) / seconds;
        state.counters["p50_us"] = percentile (0.50);
        state.counters["p99_us"] = percentile (0.99);
        // How busy the link's one thread was over the whole run: the headroom left.
        state.counters["link_thread_busy_%"] =
            100.0 * link_cpu_seconds / std::chrono::duration<double> (Clock::now() - created).count();
        state.counters["lost"] = static_cast<double> (expected - forwards);
        // Everything the link thread did, claims and reads included, per forward sent.
        state.counters["cpu_us_per_forward"] =
            forwards > 0 ? 1e6 * link_cpu_seconds / static_cast<double> (forwards) : 0.0;
        clients.clear();
    }
}

void plugin_counts (benchmark::internal::Benchmark* benchmark)
{
    // A single iteration already lasts the full load duration and builds its own server, so the
    // counters describe one run.
    benchmark->Arg (8)->Arg (32)->Arg (64)->Iterations (1)->UseRealTime()->Unit (benchmark::kSecond);
}

void BM_PluginLinkLoad_Continuous (benchmark::State& state)
{
    plugin_link_load (state, false);
}
void BM_PluginLinkLoad_Timer10ms (benchmark::State& state)
{
    plugin_link_load (state, true);
}
void BM_PluginLinkLoad_Timer10ms_Listened (benchmark::State& state)
{
    plugin_link_load (state, true, true);
}
} // namespace

BENCHMARK (BM_PluginLinkLoad_Continuous)->Apply (plugin_counts);
BENCHMARK (BM_PluginLinkLoad_Timer10ms)->Apply (plugin_counts);
BENCHMARK (BM_PluginLinkLoad_Timer10ms_Listened)->Apply (plugin_counts);
