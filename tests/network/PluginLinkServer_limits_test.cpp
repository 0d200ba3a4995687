// What a hostile or broken plug-in can do to the link, tried over real loopback sockets:
// flooding, frames that never complete, idle connections, huge names, wrong message types.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <regex>
#include <thread>

#include <boost/endian/conversion.hpp>
#include <gtest/gtest.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "Link_fixture.h"
#include "Link_frames.h"

namespace networking::testing
{
namespace
{
    namespace model = zk::orvane::model;
    using Clock = std::chrono::steady_clock;
    using namespace std::string_literals;

    // A bare socket that sends what it is told and never reads.
    class Raw_peer
    {
    public:
        explicit Raw_peer (unsigned short port, int receive_buffer_bytes = 0)
            : Raw_peer (connect_loopback (port, receive_buffer_bytes))
        {
        }
        explicit Raw_peer (int connected_fd) : fd (connected_fd), connected (fd >= 0) {}
        ~Raw_peer() { ::close (fd); }
        Raw_peer (const Raw_peer&) = delete;
        Raw_peer& operator= (const Raw_peer&) = delete;

        bool send (const std::string& bytes) const
        {
            return ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t> (bytes.size());
        }

        // True once the renderer closed its end (read returns end of stream or an error).
        bool closed_by_renderer() const
        {
            char byte = 0;
            const auto count = ::recv (fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
            return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }

        std::string address() const { return local_address (fd); }

        int fd;
        bool connected;
    };

    // A plug-in that reads all it is sent, but no faster than step bytes a millisecond,
    // through a small socket buffer; counts the frames.
    class Paced_reader
    {
    public:
        Paced_reader (unsigned short port, std::size_t step)
            : peer (port, 16384), reader ([this, step] { read (step); })
        {
        }
        ~Paced_reader()
        {
            stop = true;
            reader.join();
        }
        Paced_reader (const Paced_reader&) = delete;
        Paced_reader& operator= (const Paced_reader&) = delete;

        std::size_t frames() const { return counted.load(); }
        std::string address() const { return peer.address(); }
        bool closed_by_renderer() const { return ended.load(); }

    private:
        void read (std::size_t step)
        {
            std::string pending;
            std::string chunk (step, '\0');
            while (!stop)
            {
                const auto count = ::recv (peer.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
                if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                {
                    ended = true;
                    return;
                }
                if (count > 0)
                    pending.append (chunk.data(), static_cast<std::size_t> (count));
                std::size_t used = 0;
                while (pending.size() - used >= 4)
                {
                    const auto length =
                        boost::endian::load_big_u32 (reinterpret_cast<const uint8_t*> (pending.data() + used));
                    if (pending.size() - used - 4 < length)
                        break;
                    used += 4 + length;
                    ++counted;
                }
                pending.erase (0, used);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        Raw_peer peer;
        std::atomic<bool> stop{false};
        std::atomic<bool> ended{false};
        std::atomic<std::size_t> counted{0};
        std::thread reader;
    };

    // The descriptor of this process's TCP socket whose peer is address ("127.0.0.1:port"), or -1.
    int socket_whose_peer_is (const std::string& address)
    {
        for (int fd = 0; fd < 4096; ++fd)
        {
            sockaddr_in peer{};
            socklen_t size = sizeof (peer);
            if (::getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &size) == 0 && peer.sin_family == AF_INET &&
                "127.0.0.1:" + std::to_string (ntohs (peer.sin_port)) == address)
                return fd;
        }
        return -1;
    }

    std::string move_frame (int channel, double x)
    {
        return framed_call (
            [&] (auto& client)
            {
                model::SourceDiff diff;
                diff.source_index = static_cast<int16_t> (channel);
                model::Position position;
                position.x = x;
                diff.__set_full_position (position);
                client.apply_source_diff (diff);
            });
    }

    // A connection to the link from a loopback address of its own choosing, or -1.
    int connect_from (const char* address, unsigned short port)
    {
        const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton (AF_INET, address, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons (port);
        remote.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&local), sizeof (local)) != 0 ||
            ::connect (fd, reinterpret_cast<sockaddr*> (&remote), sizeof (remote)) != 0)
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }

} // namespace

class PluginLinkServer : public Link_fixture
{
protected:
    // Polls for about duration, whatever happens.
    void pump_for (std::chrono::milliseconds duration)
    {
        const auto until = Clock::now() + duration;
        while (Clock::now() < until)
        {
            server->poll();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
};

TEST_F (PluginLinkServer, a_flooding_peer_cannot_hold_a_poll_and_another_plugins_claim_gets_through)
{
    start();
    auto& claimer = connect();
    Plugin_peer flooder (port(), false);
    flooder.renderer().set_source_subscribe_to_scene_updates (false);
    flooder.claim (1);
    ASSERT_TRUE (pump ([&] { return host->sources[1].channel == 1; }));

    constexpr int moves = 100'000;
    std::string flood;
    for (int i = 1; i <= moves; ++i)
        flood += move_frame (1, i);
    std::thread sender ([&] { flooder.send_raw (flood); });
    // Let the socket buffers fill before the first poll.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    claimer.claim (5);
    server->poll();
    EXPECT_LT (host->sources[1].position.x, moves) << "one poll ran the whole flood";

    int polls = 1;
    while (host->sources[5].channel != 5 && polls < 1000)
    {
        server->poll();
        ++polls;
    }
    EXPECT_EQ (host->sources[5].channel, 5);
    EXPECT_LT (host->sources[1].position.x, moves) << "the claim waited for the flood to end";

    // Nothing of the flood is lost: what was left runs at later polls. A slow machine (or a
    // sanitizer build) needs longer than one pump's patience for 100,000 frames.
    const auto flood_done = [&] { return host->sources[1].position.x == moves; };
    bool done = false;
    for (int tries = 0; tries < 6 && !done; ++tries)
        done = pump (flood_done);
    EXPECT_TRUE (done);
    sender.join();
}

TEST_F (PluginLinkServer, header_only_connections_hold_little_memory_and_a_full_size_frame_still_arrives)
{
    // A sanitizer build on a busy machine may take longer than the usual frame time limit
    // for the largest frame; that limit is not what this tries.
    vintrel::networking::link_limits limits;
    limits.frame_timeout = std::chrono::minutes (2);
    start (256, limits);
    const auto before = allocated_bytes();
    std::vector<std::unique_ptr<Raw_peer>> announcers;
    for (int i = 0; i < 60; ++i)
    {
        announcers.push_back (std::make_unique<Raw_peer> (port()));
        ASSERT_TRUE (announcers.back()->send (big_endian (limits.max_frame_bytes) + "x"));
    }
    ASSERT_TRUE (pump ([&] { return server->usage().partial_frame_bytes >= 60 * limits.frame_read_step; }));
    const auto grown = allocated_bytes() - before;
    EXPECT_LT (grown, 60 * limits.frame_read_step + (4u << 20)) << "60 headers took " << grown << " bytes";
    EXPECT_LE (server->usage().partial_frame_bytes, limits.max_partial_frame_bytes);

    // A claim of exactly the largest length: a long name, then fields unknown to the
    // renderer (skipped, as Thrift skips fields of a newer plug-in), each within the
    // decoder's string limit.
    auto& big = connect();
    std::string fields = "\x06\x00\x03"s + "\x00\x07"s + "\x06\x00\x09"s + "\x00\x07"s;
    fields += "\x0b\x00\x01"s + big_endian (1'000'000) + std::string (1'000'000, 'n');
    const std::string head =
        "\x80\x01\x00\x04"s + big_endian (17) + "apply_source_diff" + big_endian (0) + "\x0c\x00\x01"s;
    const std::size_t ends = 2; // the diff's and the arguments' stop fields
    for (int16_t id = 100; head.size() + fields.size() + ends < limits.max_frame_bytes; ++id)
    {
        const auto left = limits.max_frame_bytes - head.size() - fields.size() - ends;
        const auto length = std::min<std::size_t> (1'000'000, left - 7);
        fields += "\x0b"s + char (id >> 8) + char (id & 0xFF) + big_endian (static_cast<uint32_t> (length)) +
                  std::string (length, 'u');
    }
    const auto frame = frame_of (head + fields + "\x00\x00"s);
    ASSERT_EQ (frame.size(), 4u + limits.max_frame_bytes);
    std::thread sender ([&] { big.send_raw (frame); });
    EXPECT_TRUE (pump ([&] { return host->sources[7].channel == 7; }));
    sender.join();
    EXPECT_EQ (host->name_of (7), std::string (127, 'n'));
    EXPECT_EQ (host->session_count(), 61u);
}

TEST_F (PluginLinkServer, unfinished_frames_beyond_the_shared_cap_close_the_connection_that_exceeds_it)
{
    vintrel::networking::link_limits limits;
    limits.max_partial_frame_bytes = 1u << 20;
    start (256, limits);
    Stream_capture log;
    std::vector<std::unique_ptr<Raw_peer>> senders;
    for (int i = 0; i < 3; ++i)
    {
        senders.push_back (std::make_unique<Raw_peer> (port()));
        ASSERT_TRUE (senders.back()->send (big_endian (600'000) + std::string (500'000, 'x')));
        pump_for (std::chrono::milliseconds (100));
    }
    ASSERT_TRUE (pump ([&] { return host->session_count() == 2; }));
    EXPECT_EQ (log.count_containing ("unfinished frames"), 1u) << log.text();
    EXPECT_EQ (log.count_containing (senders[1]->address()) + log.count_containing (senders[2]->address()), 1u)
        << log.text();
    EXPECT_LE (server->usage().partial_frame_bytes, limits.max_partial_frame_bytes);

    // Gone, they hold nothing: not even the small buffer a connection keeps between frames.
    senders.clear();
    ASSERT_TRUE (pump ([&] { return host->session_count() == 0; }));
    connect().claim (3);
    ASSERT_TRUE (pump ([&] { return host->sources[3].channel == 3; }));
    peers.clear();
    EXPECT_TRUE (pump ([&] { return host->session_count() == 0; }));
    EXPECT_EQ (server->usage().partial_frame_bytes, 0u);
}

struct Quiet_case
{
    std::string name;
    std::string sent;
    bool closed;
    std::string line;
};

void PrintTo (const Quiet_case& c, std::ostream* out)
{
    *out << c.name;
}

class QuietConnection : public PluginLinkServer, public ::testing::WithParamInterface<Quiet_case>
{
};

TEST_P (QuietConnection, is_closed_only_when_a_frame_stalls_or_it_idles_without_a_claim)
{
    vintrel::networking::link_limits limits;
    limits.frame_timeout = std::chrono::milliseconds (200);
    limits.idle_timeout = std::chrono::milliseconds (400);
    start (256, limits);
    Raw_peer peer (port());
    ASSERT_TRUE (pump ([&] { return host->session_count() == 1; }));
    Stream_capture log;
    if (!GetParam().sent.empty())
    {
        ASSERT_TRUE (peer.send (GetParam().sent));
    }

    pump_for (std::chrono::milliseconds (1200));
    EXPECT_EQ (host->session_count(), GetParam().closed ? 0u : 1u);
    EXPECT_EQ (peer.closed_by_renderer(), GetParam().closed);
    if (GetParam().closed)
    {
        EXPECT_EQ (log.count_containing (peer.address()), 1u) << log.text();
        EXPECT_EQ (log.count_containing (GetParam().line), 1u) << log.text();
    }
}

INSTANTIATE_TEST_SUITE_P (
    Peers,
    QuietConnection,
    ::testing::Values (
        Quiet_case{"half_a_header", "\0\0"s, true, "no complete frame"},
        Quiet_case{"header_and_part_of_the_body", big_endian (100) + std::string (10, 'x'), true, "no complete frame"},
        Quiet_case{"nothing_at_all", "", true, "without a claim"},
        Quiet_case{"an_unsubscribe_then_nothing",
                   framed_call ([] (auto& client) { client.set_source_subscribe_to_scene_updates (false); }),
                   true,
                   "without a claim"},
        Quiet_case{"a_claim_then_nothing", claim_frame (3), false, ""}),
    [] (const auto& info) { return info.param.name; });

TEST_F (PluginLinkServer, five_hundred_twelve_half_headers_are_closed_in_time_and_a_real_plugin_is_served)
{
    vintrel::networking::link_limits limits;
    // All 512 must be held at once before the first is closed, a frame timeout after it came.
    // A machine too slow to connect them within it tries again with a longer one.
    constexpr std::size_t addresses = 8;
    std::optional<Stream_capture> log;
    auto began = Clock::now();
    for (auto timeout = std::chrono::milliseconds (2000);; timeout *= 2)
    {
        ASSERT_LE (timeout, std::chrono::milliseconds (32000)) << "512 connections never fitted in a frame timeout";
        limits.frame_timeout = timeout;
        start (256, limits);
        log.emplace();
        began = Clock::now();
        std::vector<std::unique_ptr<Raw_peer>> stalled;
        // From several addresses: one alone may hold only its share.
        for (std::size_t i = 0; i < limits.max_sessions; ++i)
        {
            const auto address = "127.0.0." + std::to_string (10 + i % addresses);
            stalled.push_back (std::make_unique<Raw_peer> (connect_from (address.c_str(), port())));
            ASSERT_TRUE (stalled.back()->connected);
            ASSERT_TRUE (stalled.back()->send (std::string ("\0\0", 2)));
            server->poll();
        }
        ASSERT_TRUE (pump (
            [&] {
                return host->session_count() == limits.max_sessions || log->count_containing ("no complete frame") > 0;
            }));
        if (host->session_count() == limits.max_sessions)
        {
            ASSERT_TRUE (pump ([&] { return host->session_count() == 0; }));
            break;
        }
        stalled.clear();
        server.reset();
    }
    // Each address is told of at once, then at most once a second; nothing else closed them.
    const auto seconds =
        static_cast<std::size_t> (std::chrono::duration_cast<std::chrono::seconds> (Clock::now() - began).count());
    EXPECT_GE (log->count_containing ("no complete frame"), addresses) << log->text();
    EXPECT_LE (log->count_containing ("no complete frame"), addresses * (seconds + 1)) << log->text();
    EXPECT_EQ (log->count_containing ("Closing"), log->count_containing ("no complete frame")) << log->text();

    auto& plugin = connect();
    plugin.claim (9);
    EXPECT_TRUE (pump ([&] { return host->sources[9].channel == 9; }));
}

TEST_F (PluginLinkServer, one_address_holds_at_most_its_share_of_the_sessions_and_others_still_get_in)
{
    vintrel::networking::link_limits limits;
    limits.max_sessions_per_address = 3;
    limits.max_sessions_per_loopback_address = 3;
    start (256, limits);
    std::vector<int> crowd;
    for (int i = 0; i < 5; ++i)
    {
        crowd.push_back (connect_from ("127.0.0.2", port()));
        ASSERT_GE (crowd.back(), 0);
    }
    ASSERT_TRUE (pump ([&] { return host->session_count() == 3; }));
    const auto refused = [] (int fd)
    {
        char byte = 0;
        const auto count = ::recv (fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    };
    ASSERT_TRUE (pump ([&] { return refused (crowd[3]) && refused (crowd[4]); }));

    // Another address is served, and so is the crowded one once it has room again.
    auto& plugin = connect();
    plugin.claim (9);
    EXPECT_TRUE (pump ([&] { return host->sources[9].channel == 9; }));
    ::close (crowd[0]);
    ASSERT_TRUE (pump ([&] { return host->session_count() == 3; }));
    crowd.push_back (connect_from ("127.0.0.2", port()));
    EXPECT_TRUE (pump ([&] { return host->session_count() == 4; }));
    for (const auto fd : crowd)
        ::close (fd);
}

TEST_F (PluginLinkServer, a_peer_that_connects_and_resets_in_a_loop_writes_a_line_a_second)
{
    start();
    Stream_capture log;
    const auto began = Clock::now();
    for (int i = 0; i < 50; ++i)
    {
        const int fd = connect_from ("127.0.0.3", port());
        ASSERT_GE (fd, 0);
        const linger reset{1, 0};
        ::setsockopt (fd, SOL_SOCKET, SO_LINGER, &reset, sizeof (reset));
        ASSERT_TRUE (pump ([&] { return host->session_count() == 1; }));
        ::close (fd);
        ASSERT_TRUE (pump ([&] { return host->session_count() == 0; }));
    }
    // Two lines a connection without the throttle; with it one of each kind a second.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds> (Clock::now() - began).count();
    EXPECT_LE (log.count_containing ("client connected") + log.count_containing ("reset by peer"),
               2u * (static_cast<std::size_t> (seconds) + 1u));
}

TEST_F (PluginLinkServer, a_peer_that_sends_a_bad_frame_and_resets_in_a_loop_writes_each_kind_once_a_second_counted)
{
    start();
    const auto valid = claim_frame (1);
    struct Bad_frame
    {
        std::string bytes;
        std::string line;
    };
    const std::vector<Bad_frame> kinds{
        {frame_of ("\x13\x37"s + "garbage that is no Thrift message"), "undecodable frame"},
        {frame_of ("\x80\x01\x00\x02"s + valid.substr (8)), "is neither a call nor a oneway call"},
        {big_endian (0), "frame length 0 refused"},
        {big_endian (16'384'001) + "x", "frame length 16384001 refused"},
    };
    // Connects from address, sends bytes, waits until the link has closed it, and resets.
    const auto offend = [&] (const char* address, const std::string& bytes)
    {
        Raw_peer peer (connect_from (address, port()));
        const linger reset{1, 0};
        ::setsockopt (peer.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof (reset));
        return peer.connected && peer.send (bytes) &&
               pump ([&] { return peer.closed_by_renderer() && host->session_count() == 0; });
    };
    // How many lines of the link closing a connection from address mention part, and how
    // many more they say were left out.
    const auto told = [] (const Stream_capture& log, const std::string& address, const std::string& part)
    {
        std::size_t lines = 0, left_out = 0;
        const std::regex count (R"(\((\d+) more lines like it from this address were left out\))");
        for (const auto& line : log.lines())
            if (line.starts_with ("Closing " + address + ":") && line.find (part) != std::string::npos)
            {
                ++lines;
                if (std::smatch found; std::regex_search (line, found, count))
                    left_out += std::stoul (found[1]);
            }
        return std::pair{lines, left_out};
    };

    Stream_capture log;
    constexpr std::size_t rounds = 60;
    const auto began = Clock::now();
    for (std::size_t round = 0; round < rounds; ++round)
        for (const auto& kind : kinds)
            ASSERT_TRUE (offend ("127.0.0.4", kind.bytes)) << kind.line << ", round " << round;
    const auto seconds =
        static_cast<std::size_t> (std::chrono::duration_cast<std::chrono::seconds> (Clock::now() - began).count());
    // Another address is told at once, whatever the first one did.
    ASSERT_TRUE (offend ("127.0.0.5", kinds[0].bytes));
    EXPECT_EQ (told (log, "127.0.0.5", kinds[0].line).first, 1u) << log.text();
    for (const auto& kind : kinds)
    {
        const auto [lines, left_out] = told (log, "127.0.0.4", kind.line);
        EXPECT_GE (lines, 1u) << kind.line << "\n" << log.text();
        EXPECT_LE (lines, seconds + 1u) << kind.line << "\n" << log.text();
        EXPECT_LE (lines + left_out, rounds) << kind.line << "\n" << log.text();
    }

    // Once a second has passed, the next line of each kind counts every one left out.
    pump_for (std::chrono::milliseconds (1100));
    for (const auto& kind : kinds)
    {
        ASSERT_TRUE (offend ("127.0.0.4", kind.bytes)) << kind.line;
        const auto [lines, left_out] = told (log, "127.0.0.4", kind.line);
        EXPECT_EQ (lines + left_out, rounds + 1) << kind.line << "\n" << log.text();
    }
    // Nothing else is said of the address: the link closed each connection before its reset.
    EXPECT_EQ (log.count_containing ("Closing 127.0.0.4:"), log.count_containing ("127.0.0.4:")) << log.text();
}

TEST_F (PluginLinkServer, a_one_mebibyte_name_reaches_subscribers_as_the_slot_keeps_it_and_the_same_bytes_for_all)
{
    start();
    auto& sender = connect();
    auto& first = connect();
    auto& second = connect();
    sender.claim (1);
    ASSERT_TRUE (pump ([&] { return host->sources[1].channel == 1 && sender.call_count() >= 3; }));
    const auto first_calls = first.call_count();
    const auto second_calls = second.call_count();

    // Two-byte characters: a cut at 127 bytes would split one.
    std::string name;
    while (name.size() < (1u << 20))
        name += "\xC3\xA9";
    model::SourceDiff rename;
    rename.source_index = 1;
    rename.__set_name (name);
    sender.renderer().apply_source_diff (rename);
    ASSERT_TRUE (wait_calls (first, first_calls + 1));
    ASSERT_TRUE (wait_calls (second, second_calls + 1));

    const auto received = first.calls()[first_calls];
    ASSERT_EQ (received.method, "apply_source_diff");
    std::string kept;
    for (int i = 0; i < 63; ++i)
        kept += "\xC3\xA9";
    EXPECT_EQ (received.diff.name, kept);
    EXPECT_EQ (host->name_of (1), kept);
    EXPECT_EQ (second.calls()[second_calls].frame, received.frame);

    // Byte for byte what a plug-in client would have sent.
    auto sink = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    model::OrvanePluginClient client (std::make_shared<apache::thrift::protocol::TBinaryProtocol> (
        std::make_shared<apache::thrift::transport::TFramedTransport> (sink)));
    auto expected = rename;
    expected.name = kept;
    client.send_apply_source_diff (expected);
    EXPECT_EQ (received.frame, sink->getBufferAsString());
}

TEST_F (PluginLinkServer, a_flood_of_bad_drags_writes_a_bounded_number_of_lines)
{
    start();
    auto& plugin = connect();
    const auto bad_drag = framed_call ([] (auto& client) { client.drag_begin (999); });
    std::string flood;
    for (int i = 0; i < 100'000; ++i)
        flood += bad_drag;
    flood += claim_frame (3);

    Stream_capture log;
    const auto began = Clock::now();
    std::thread sender ([&] { plugin.send_raw (flood); });
    EXPECT_TRUE (pump ([&] { return host->sources[3].channel == 3; }));
    sender.join();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds> (Clock::now() - began).count() + 1;
    // The first line, then at most a count and a line each second.
    EXPECT_GE (log.count_containing (plugin.address()), 1u);
    EXPECT_LE (log.count_containing (plugin.address()), static_cast<std::size_t> (2 * seconds + 1)) << log.text();
}

TEST_F (PluginLinkServer, a_reader_that_reads_everything_is_not_closed_while_many_senders_outrun_it)
{
    // Together the senders send far more than the reader's cap, faster than it reads: the
    // link must leave the backlog in their sockets, not hold it until the cap is hit.
    vintrel::networking::link_limits limits;
    limits.max_queued_write_bytes = 256u << 10;
    limits.pause_reading_above = 64u << 10;
    limits.resume_reading_below = 16u << 10;
    // The reader's small window can stay shut for a while: that is not a peer that stopped reading.
    limits.stalled_output_timeout = std::chrono::seconds (10);
    // The reader claims no channel, and a sanitized build on a busy machine floods it for more
    // than the minute a connection may stay without one.
    limits.idle_timeout = std::chrono::minutes (10);
    start (256, limits);
    constexpr int senders = 64;
    constexpr int moves = 1000;
    Paced_reader reader (port(), 2048);
    ASSERT_TRUE (pump ([&] { return host->session_count() == 1; }));
    // The renderer's socket to the reader must not take the backlog in either.
    const int renderer_end = socket_whose_peer_is (reader.address());
    ASSERT_GE (renderer_end, 0);
    const int send_buffer = 16384;
    ::setsockopt (renderer_end, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof (send_buffer));
    std::vector<std::unique_ptr<Plugin_peer>> sending;
    for (int channel = 0; channel < senders; ++channel)
    {
        sending.push_back (std::make_unique<Plugin_peer> (port(), false));
        sending.back()->renderer().set_source_subscribe_to_scene_updates (false);
        sending.back()->claim (channel);
    }
    ASSERT_TRUE (pump (
        [&]
        {
            for (int channel = 0; channel < senders; ++channel)
                if (host->sources[static_cast<std::size_t> (channel)].channel != channel)
                    return false;
            return true;
        }));

    Stream_capture log;
    std::vector<std::thread> threads;
    for (int channel = 0; channel < senders; ++channel)
        threads.emplace_back (
            [&, channel]
            {
                std::string flood;
                for (int i = 1; i <= moves; ++i)
                    flood += move_frame (channel, i);
                sending[static_cast<std::size_t> (channel)]->send_raw (flood);
            });
    const std::size_t expected = std::size_t{senders} * moves;
    bool done = false;
    for (int tries = 0; tries < 3 && !done; ++tries)
        done = pump ([&] { return reader.frames() >= expected || reader.closed_by_renderer(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE (reader.closed_by_renderer()) << log.text();
    EXPECT_EQ (reader.frames(), expected);
    EXPECT_EQ (log.count_containing ("does not read"), 0u) << log.text();
    EXPECT_LE (server->usage().queued_write_bytes, limits.max_queued_write_bytes);
}

TEST_F (PluginLinkServer, a_restart_ends_at_once_the_connections_that_wait_for_the_backlog_to_leave)
{
    // Any unsent byte pauses reading, and nothing but closing ends a wait: the answers to
    // the claim leave the plug-in's connection waiting before its next frame.
    vintrel::networking::link_limits limits;
    limits.pause_reading_above = 0;
    limits.resume_reading_below = 1;
    limits.stalled_output_timeout = std::chrono::seconds (60);
    limits.paused_read_retry = std::chrono::seconds (60);
    start (256, limits);
    auto& plugin = connect();
    plugin.claim (1);
    ASSERT_TRUE (pump ([&] { return host->sources[1].channel == 1; }));

    EXPECT_TRUE (server->restart_listener());
    EXPECT_EQ (host->session_count(), 0u);
    EXPECT_EQ (host->sources[1].channel, -1);
}

} // namespace networking::testing
