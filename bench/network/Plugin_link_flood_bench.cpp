// One to four raw peers send move frames flat out for a few seconds while another plug-in
// claims a channel every 200 ms. The link is polled by a 10 ms timer on a thread of its
// own, as on the message thread. Reports the claim latency (claim sent to its result
// received) and how late each timer tick started, p50, p99 and max, in milliseconds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <boost/asio/ip/udp.hpp>
#include <boost/endian/conversion.hpp>
#include <thrift/protocol/TBinaryProtocol.h>

#include "Bench_pass.h"
#include "Link_frames.h"
#include "Loopback_announcements.h"
#include "Network/PluginLinkServer.h"
#include "Plugin_peer.h"
#include "Source_table_host.h"

namespace
{
namespace model = zk::orvane::model;
using Clock = std::chrono::steady_clock;
using networking::testing::claim_frame;
using networking::testing::connect_loopback;
using networking::testing::framed_call;

// Flooders and claimer both stop by a deadline derived from this. At 5000 ms with a claim every
// 200 ms, at most 24 claim rounds fit.
const auto flood_duration = orvn_bench::run_length (std::chrono::milliseconds (5000));
constexpr auto claim_period = std::chrono::milliseconds (200);
constexpr auto tick = std::chrono::milliseconds (10);

// Loops because a stream socket may take only part of the bytes, and a frame cut short would leave
// the receiver reading lengths from the wrong place. On false, part of bytes may already have gone
// out.
bool send_all (int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        // With MSG_NOSIGNAL a peer that has closed gives an error here instead of a SIGPIPE that
        // would end the whole process.
        const auto count = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t> (count);
    }
    return true;
}

std::string unsubscribe_frame()
{
    // The flooding peers never read their sockets, so scene updates sent to them would only pile
    // up there.
    return framed_call ([] (auto& client) { client.set_source_subscribe_to_scene_updates (false); });
}

// A block of move frames for channel, sent again and again by a flooding peer.
std::string move_block (int channel)
{
    // Built once and joined into one string, so the flood loop spends its time sending, not
    // serialising. x runs from 0 to 999, so successive moves differ.
    std::string block;
    for (int i = 0; i < 1000; ++i)
        block += framed_call (
            [&] (auto& client)
            {
                model::SourceDiff diff;
                diff.source_index = static_cast<int16_t> (channel);
                diff.position.__set_x (static_cast<int16_t> (i));
                // Setting x marks only x inside the position. The position needs its own flag, as
                // Thrift leaves an unflagged optional field out of the message.
                diff.__isset.position = true;
                client.apply_source_diff (diff);
            });
    return block;
}

// Waits up to timeout for one claim result on fd; true when it came.
bool await_claim_result (int fd, std::vector<uint8_t>& pending, Clock::time_point give_up)
{
    for (;;)
    {
        // A frame is a four-byte big-endian length and then that many bytes. One read may bring
        // several frames or end inside one: with 6 bytes held and a length of 40, 2 is less than
        // 40, so more must be read. What is left stays in pending for the next call, which is why
        // the caller owns it.
        while (pending.size() >= 4)
        {
            const auto length = boost::endian::load_big_u32 (pending.data());
            if (pending.size() - 4 < length)
                break;
            // The memory buffer reads straight from pending without a copy, so the frame may be
            // erased only after the message header has been read out.
            apache::thrift::protocol::TBinaryProtocol in (
                std::make_shared<apache::thrift::transport::TMemoryBuffer> (pending.data() + 4, length));
            std::string name;
            apache::thrift::protocol::TMessageType type;
            int32_t sequence = 0;
            in.readMessageBegin (name, type, sequence);
            pending.erase (pending.begin(), pending.begin() + 4 + length);
            if (name == "post_set_source_channel_result")
                return true;
        }
        // Checked before the poll because a negative timeout would make it wait for ever. Less
        // than one millisecond left truncates to 0 and counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (give_up - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        // A timeout or an interrupted wait goes back to the top, where the deadline decides.
        if (::poll (&ready, 1, static_cast<int> (left)) <= 0)
            continue;
        uint8_t chunk[65536];
        const auto count = ::recv (fd, chunk, sizeof (chunk), 0);
        if (count <= 0)
            return false;
        pending.insert (pending.end(), chunk, chunk + count);
    }
}

// Takes a copy because nth_element reorders it. The rank is rounded down: for 24 values p99 is
// 0.99 * 23 = 22.77, so index 22, the second largest, and p = 1.0 gives the largest. No values
// give 0.
double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    const auto at = static_cast<std::size_t> (p * static_cast<double> (values.size() - 1));
    std::nth_element (values.begin(), values.begin() + static_cast<std::ptrdiff_t> (at), values.end());
    return values[at];
}

void BM_PluginLinkFlood (benchmark::State& state)
{
    const int flooders = static_cast<int> (state.range (0));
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

        std::atomic<bool> stop{false};
        std::vector<double> lateness_ms;
        // Room for 100 s of ticks, so the timer thread does not reallocate during a normal run and
        // add to the lateness it measures.
        lateness_ms.reserve (10000);
        // How long each poll held the thread (wall time, so preemption counts too).
        std::vector<double> poll_ms;
        poll_ms.reserve (10000);
        std::thread timer (
            [&]
            {
                auto next = Clock::now() + tick;
                for (;;)
                {
                    // Returns at once when next has passed. If a poll runs from 100 to 135 ms, the
                    // tick due at 110 starts 25 ms late and the following one is due at 135; the
                    // ticks missed in between are not made up.
                    std::this_thread::sleep_until (next);
                    const auto started = Clock::now();
                    lateness_ms.push_back (std::chrono::duration<double, std::milli> (started - next).count());
                    // The tick after the last poll is recorded too: it shows a poll that held on.
                    if (stop.load())
                        break;
                    server.poll();
                    poll_ms.push_back (std::chrono::duration<double, std::milli> (Clock::now() - started).count());
                    // A tick held up by the one before starts late, once; then the period
                    // counts from when it started, as a timer of the message thread does.
                    next = std::max (next + tick, started);
                }
            });

        const int claimer = connect_loopback (port);
        std::vector<int> flood_sockets;
        for (int i = 0; i < flooders; ++i)
            flood_sockets.push_back (connect_loopback (port));
        if (claimer < 0 || std::find (flood_sockets.begin(), flood_sockets.end(), -1) != flood_sockets.end())
        {
            // The timer thread uses locals of this function, and destroying a thread that was not
            // joined ends the process.
            stop = true;
            timer.join();
            state.SkipWithError ("cannot connect");
            return;
        }
        send_all (claimer, unsubscribe_frame());

        const auto flood_until = Clock::now() + flood_duration;
        std::atomic<int64_t> flood_frames{0};
        std::vector<std::thread> flood_threads;
        for (int i = 0; i < flooders; ++i)
            flood_threads.emplace_back (
                [&, i]
                {
                    const int fd = flood_sockets[static_cast<std::size_t> (i)];
                    // Claims channel i first, since the moves in the block are for that channel.
                    send_all (fd, unsubscribe_frame() + claim_frame (i));
                    const auto block = move_block (i);
                    // The deadline is looked at only between blocks. Frames are counted once
                    // handed to the socket, whether or not the link has read them yet.
                    while (Clock::now() < flood_until && send_all (fd, block))
                        flood_frames.fetch_add (1000);
                });

        std::vector<double> claim_ms;
        std::vector<uint8_t> pending;
        int lost_claims = 0;
        for (int round = 0; Clock::now() + claim_period < flood_until; ++round)
        {
            const auto started = Clock::now();
            // Alternates between 100 and 101, so successive claims ask for a different channel,
            // and both lie clear of the flooders' 0 to 3.
            send_all (claimer, claim_frame (100 + round % 2));
            // The 30 s limit is far longer than the flood, so a claim held up until the flood ends
            // is still measured as slow, not counted as lost.
            if (await_claim_result (claimer, pending, started + std::chrono::seconds (30)))
                claim_ms.push_back (std::chrono::duration<double, std::milli> (Clock::now() - started).count());
            else
                ++lost_claims;
            std::this_thread::sleep_until (started + claim_period);
        }
        for (auto& thread : flood_threads)
            thread.join();
        // The timer keeps polling meanwhile, so ticks spent on the backlog left by the flood are
        // recorded too.
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        for (int fd : flood_sockets)
            ::close (fd);
        ::close (claimer);
        stop = true;
        // After the join the timer thread's two vectors can be read without a lock.
        timer.join();

        state.counters["claim_p50_ms"] = percentile (claim_ms, 0.50);
        state.counters["claim_p99_ms"] = percentile (claim_ms, 0.99);
        state.counters["claim_max_ms"] = percentile (claim_ms, 1.0);
        state.counters["claims"] = static_cast<double> (claim_ms.size());
        state.counters["lost_claims"] = lost_claims;
        state.counters["tick_late_p50_ms"] = percentile (lateness_ms, 0.50);
        state.counters["tick_late_p99_ms"] = percentile (lateness_ms, 0.99);
        state.counters["tick_late_max_ms"] = percentile (lateness_ms, 1.0);
        state.counters["poll_p99_ms"] = percentile (poll_ms, 0.99);
        state.counters["poll_max_ms"] = percentile (poll_ms, 1.0);
        state.counters["ticks"] = static_cast<double> (lateness_ms.size());
        state.counters["frames_sent_per_s"] =
            static_cast<double> (flood_frames.load()) / std::chrono::duration<double> (flood_duration).count();
    }
}
} // namespace

// One iteration is a complete flood with its own server, run for 1, 2, 3 and 4 flooders. Real time
// is used because the work is done on other threads.
BENCHMARK (BM_PluginLinkFlood)->DenseRange (1, 4)->Iterations (1)->UseRealTime()->Unit (benchmark::kSecond);
