// Churn on the plug-in link: 64 plug-ins move their sources at 100 Hz; 48 stay connected
// all along and claim their channel again now and then, 16 drop their connection at random
// and come back with a new claim. The link is polled by a 10 ms timer on a thread of its
// own. Reports lost forwards between the plug-ins that stayed (must be 0) and how the
// process's resident memory moved between the first minute (or half) and the end, how many
// forwards arrived each second, how many connections the renderer closed and the load average.
// The run lasts ORVN_CHURN_SECONDS seconds (60 when unset).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <boost/asio/ip/udp.hpp>
#include <boost/endian/conversion.hpp>
#include <gen-cpp/OrvanePlugin.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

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
using networking::testing::framed_call;

constexpr int plugins = 64;
constexpr int stable = 48;
constexpr auto move_period = std::chrono::milliseconds (10);

std::chrono::seconds churn_duration()
{
    const char* text = std::getenv ("ORVN_CHURN_SECONDS");
    const int seconds = text != nullptr ? std::atoi (text) : 0;
    return orvn_bench::run_length (std::chrono::seconds (seconds > 0 ? seconds : 60));
}

double load_average()
{
    std::ifstream loadavg ("/proc/loadavg");
    double one_minute = 0;
    loadavg >> one_minute;
    return one_minute;
}

double resident_mib()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double> (resident) * static_cast<double> (::sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string move_frame (int channel, int index)
{
    return framed_call (
        [&] (auto& client)
        {
            model::SourceDiff diff;
            diff.source_index = static_cast<int16_t> (channel);
            diff.position.__set_x (static_cast<int16_t> (index % 30000));
            diff.__isset.position = true;
            client.apply_source_diff (diff);
        });
}

// One plug-in on a raw socket: sends its frames and counts forwards from stable plug-ins.
class Churn_plugin
{
public:
    Churn_plugin (unsigned short port_, int channel_) : port (port_), channel (channel_) { connect(); }
    ~Churn_plugin() { ::close (fd); }

    void connect()
    {
        if (fd >= 0)
            ::close (fd);
        fd = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons (port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            ++failures;
        pending.clear();
        closed = false;
        send (claim_frame (channel));
    }

    void send (const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size())
        {
            const auto count = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
            {
                ++failures;
                return;
            }
            sent += static_cast<std::size_t> (count);
        }
    }

    void receive_until (Clock::time_point until)
    {
        if (closed)
        {
            std::this_thread::sleep_until (until);
            return;
        }
        // A plug-in behind its schedule still reads what has come (a few chunks) before it sends again.
        for (int late_reads = 0; late_reads < 16;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (until - Clock::now()).count();
            if (left <= 0)
                ++late_reads;
            pollfd ready{fd, POLLIN, 0};
            if (::poll (&ready, 1, static_cast<int> (std::max<int64_t> (left, 0))) <= 0)
            {
                if (left <= 0)
                    return;
                continue;
            }
            uint8_t chunk[65536];
            const auto count = ::recv (fd, chunk, sizeof (chunk), MSG_DONTWAIT);
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            {
                // The renderer closed this connection: nothing more comes until a reconnect.
                ++closes;
                closed = true;
                std::this_thread::sleep_until (until);
                return;
            }
            if (count < 0)
                continue;
            pending.insert (pending.end(), chunk, chunk + count);
            std::size_t used = 0;
            while (pending.size() - used >= 4)
            {
                const auto length = boost::endian::load_big_u32 (pending.data() + used);
                if (pending.size() - used - 4 < length)
                    break;
                on_frame (pending.data() + used + 4, length);
                used += 4 + length;
            }
            pending.erase (pending.begin(), pending.begin() + static_cast<std::ptrdiff_t> (used));
        }
    }

    unsigned short port;
    int channel;
    int fd = -1;
    std::vector<uint8_t> pending;
    int64_t stable_forwards = 0;
    int64_t forwards = 0;
    int64_t failures = 0;
    int64_t closes = 0;
    int64_t decoded = 0;
    bool closed = false;

private:
    // The renderer forwards hundreds of thousands of frames a second to these 64 readers in
    // one process, so a frame is checked by its bytes: the strict binary message header with
    // the call's name, and a diff that ends in its source index (field 9, i16) followed by the
    // two stops. Any other shape is decoded in full, so the count stays exact.
    void on_frame (const uint8_t* data, uint32_t length)
    {
        static constexpr char call[] = "apply_source_diff";
        constexpr uint32_t name_length = sizeof (call) - 1;
        constexpr uint32_t body = 4 + 4 + name_length + 4;
        const auto version_and_type = boost::endian::load_big_u32 (data);
        if (length < body + 3 + 7 || (version_and_type != 0x80010001u && version_and_type != 0x80010004u) ||
            boost::endian::load_big_u32 (data + 4) != name_length || std::memcmp (data + 8, call, name_length) != 0)
        {
            decode (data, length);
            return;
        }
        const uint8_t* tail = data + length - 7;
        if (data[body] != 12 || data[body + 1] != 0 || data[body + 2] != 1 || tail[0] != 6 || tail[1] != 0 ||
            tail[2] != 9 || tail[5] != 0 || tail[6] != 0)
        {
            decode (data, length);
            return;
        }
        ++forwards;
        const auto source_index = static_cast<int16_t> (boost::endian::load_big_u16 (tail + 3));
        if (source_index >= 0 && source_index < stable)
            ++stable_forwards;
    }

    void decode (const uint8_t* data, uint32_t length)
    {
        ++decoded;
        apache::thrift::protocol::TBinaryProtocol in (
            std::make_shared<apache::thrift::transport::TMemoryBuffer> (const_cast<uint8_t*> (data), length));
        std::string name;
        apache::thrift::protocol::TMessageType type;
        int32_t sequence = 0;
        in.readMessageBegin (name, type, sequence);
        if (name != "apply_source_diff")
            return;
        ++forwards;
        model::OrvanePlugin_apply_source_diff_args args;
        args.read (&in);
        if (args.diff.source_index >= 0 && args.diff.source_index < stable)
            ++stable_forwards;
    }
};

void BM_PluginLinkChurn (benchmark::State& state)
{
    const auto duration = churn_duration();
    for (auto _ : state)
    {
        networking::testing::Loopback_announcements announcements;
        auto host = std::make_shared<networking::testing::Source_table_host>();
        // Its list of diff senders would grow by 6,400 entries a second and hide what the link holds.
        host->keep_diff_senders = false;
        networking::PluginLinkServer server (host, announcements.link_settings());
        if (!server.restart_listener())
        {
            state.SkipWithError ("no listener");
            return;
        }
        std::atomic<bool> stop{false};
        // Where a backlog builds: bytes the link holds for readers (as against the readers'
        // sockets), and how much of each tick the link's thread spends in its poll.
        std::size_t peak_queued_bytes = 0;
        Clock::duration polling{};
        const auto timer_began = Clock::now();
        std::thread timer (
            [&]
            {
                auto next = Clock::now();
                while (!stop.load())
                {
                    const auto poll_began = Clock::now();
                    server.poll();
                    polling += Clock::now() - poll_began;
                    peak_queued_bytes = std::max (peak_queued_bytes, server.usage().queued_write_bytes);
                    next = std::max (next + std::chrono::milliseconds (10), Clock::now());
                    std::this_thread::sleep_until (next);
                }
            });

        std::vector<std::unique_ptr<Churn_plugin>> clients;
        for (int i = 0; i < plugins; ++i)
            clients.push_back (std::make_unique<Churn_plugin> (server.listening_port(), i));
        // Every claim settled before anything is counted.
        for (auto& client : clients)
            client->receive_until (Clock::now() + std::chrono::milliseconds (20));
        for (auto& client : clients)
        {
            client->stable_forwards = 0;
            client->forwards = 0;
        }

        const auto began = Clock::now();
        const auto sending_ends = began + duration;
        std::atomic<int64_t> stable_moves{0};
        double early_mib = 0;
        std::vector<std::thread> threads;
        for (auto& client : clients)
            threads.emplace_back (
                [&, plugin = client.get()]
                {
                    std::mt19937 random (static_cast<unsigned> (plugin->channel));
                    std::uniform_int_distribution<int> reconnect_after (100, 600); // ticks of 10 ms
                    std::uniform_int_distribution<int> claim_after (500, 2500);
                    int until_reconnect = reconnect_after (random);
                    int until_claim = claim_after (random);
                    auto next = began;
                    for (int index = 0; Clock::now() < sending_ends; ++index)
                    {
                        plugin->send (move_frame (plugin->channel, index));
                        if (plugin->channel < stable)
                            stable_moves.fetch_add (1);
                        if (plugin->channel >= stable && --until_reconnect == 0)
                        {
                            plugin->connect();
                            until_reconnect = reconnect_after (random);
                        }
                        if (plugin->channel < stable && --until_claim == 0)
                        {
                            plugin->send (claim_frame (plugin->channel));
                            until_claim = claim_after (random);
                        }
                        next += move_period;
                        plugin->receive_until (next);
                    }
                    // What is on its way still arrives: a link that fell behind catches up
                    // (for at most a minute), so what is late is not counted as lost.
                    const auto drain_ends = Clock::now() + std::chrono::seconds (60);
                    for (auto before = plugin->forwards - 1; before != plugin->forwards && Clock::now() < drain_ends;)
                    {
                        before = plugin->forwards;
                        plugin->receive_until (Clock::now() + std::chrono::seconds (1));
                    }
                });
        const auto early = std::min<Clock::duration> (std::chrono::seconds (60), duration / 2);
        std::this_thread::sleep_until (began + early);
        early_mib = resident_mib();
        const auto early_load = load_average();
        for (auto& thread : threads)
            thread.join();
        const auto late_mib = resident_mib();
        const auto late_load = load_average();
        const auto ended = Clock::now();
        state.counters["catch_up_seconds"] = std::chrono::duration<double> (ended - sending_ends).count() - 1.0;
        std::vector<std::pair<int64_t, int64_t>> counted;
        int64_t all_forwards = 0;
        int64_t closes = 0;
        int64_t decoded = 0;
        for (auto& client : clients)
        {
            decoded += client->decoded;
            counted.emplace_back (client->stable_forwards, client->failures);
            all_forwards += client->forwards;
            closes += client->closes;
        }
        clients.clear();
        // Every connection gone: the link must hold nothing for them any more.
        std::this_thread::sleep_for (std::chrono::seconds (1));
        stop = true;
        timer.join();
        state.counters["peak_link_queued_MiB"] = static_cast<double> (peak_queued_bytes) / (1024.0 * 1024.0);
        state.counters["link_poll_busy_fraction"] = std::chrono::duration<double> (polling).count() /
                                                    std::chrono::duration<double> (Clock::now() - timer_began).count();
        state.counters["held_unsent_bytes_after"] = static_cast<double> (server.usage().queued_write_bytes);
        state.counters["held_frame_bytes_after"] = static_cast<double> (server.usage().partial_frame_bytes);
        state.counters["sessions_after"] = static_cast<double> (host->session_count());

        int64_t received = 0;
        int64_t failures = 0;
        for (int i = 0; i < plugins; ++i)
        {
            failures += counted[static_cast<std::size_t> (i)].second;
            if (i < stable)
                received += counted[static_cast<std::size_t> (i)].first;
        }
        const auto expected = stable_moves.load() * (stable - 1);
        state.counters["seconds"] = static_cast<double> (duration.count());
        state.counters["stable_forwards"] = static_cast<double> (received);
        state.counters["lost"] = static_cast<double> (expected - received);
        state.counters["socket_failures"] = static_cast<double> (failures);
        state.counters["closed_by_renderer"] = static_cast<double> (closes);
        state.counters["forwards_per_second"] =
            static_cast<double> (all_forwards) / std::chrono::duration<double> (ended - began).count();
        state.counters["rss_early_MiB"] = early_mib;
        state.counters["rss_early_at_seconds"] = std::chrono::duration<double> (early).count();
        state.counters["rss_end_MiB"] = late_mib;
        state.counters["load_1min_early"] = early_load;
        state.counters["load_1min_end"] = late_load;
        state.counters["frames_decoded_in_full"] = static_cast<double> (decoded);
    }
}
} // namespace

BENCHMARK (BM_PluginLinkChurn)->Iterations (1)->UseRealTime()->Unit (benchmark::kSecond);
