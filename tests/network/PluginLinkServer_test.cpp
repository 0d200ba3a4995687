/*
 * Runs a PluginLinkServer on loopback sockets against a table-backed host and checks how
 * connections end: on malformed frames, full write queues, accept errors, session limits, restarts
 * and shutdown. A typical test starts the server, connects Plugin_peer clients, has them claim
 * sources and then provokes one event. The server works when polled, so waits go through pump,
 * which polls until a condition on the host, the log or a peer's recorded calls holds. A check
 * made without pump right after restart_listener() or server.reset() demands that the effect was
 * complete on return.
 */
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "Link_fixture.h"
#include "Link_frames.h"

namespace networking::testing
{
namespace
{
    namespace model = zk::orvane::model;

    // The message header and argument header of a oneway apply_source_diff call.
    std::string apply_source_diff_header()
    {
        // The first four bytes are the Thrift binary protocol's version 0x8001 and message type 4,
        // oneway. They and the closing field header (0x0c for a struct, field 1) contain zero
        // bytes, so the explicit lengths are needed: without them each literal would end at its
        // first zero. The 17 is the length of the name and must change with it.
        return std::string ("\x80\x01\x00\x04", 4) + big_endian (17) + "apply_source_diff" + big_endian (0) +
               std::string ("\x0c\x00\x01", 3);
    }

    struct Malformed_case
    {
        std::string name;
        std::string bytes;
    };

    // GoogleTest finds this by the argument's type and prints the name in place of the object's
    // raw bytes.
    void PrintTo (const Malformed_case& c, std::ostream* out)
    {
        *out << c.name;
    }

    std::vector<Malformed_case> malformed_frames()
    {
        // A well-formed frame to cut up. The offsets below follow its layout: bytes 0-3 hold the
        // length, 4-7 version and type, 8-11 the name's length, 12-28 the 17-byte name. So substr
        // (8) keeps all that follows the type, and substr (4, 12) stops four letters into the
        // name.
        const auto valid = claim_frame (1);
        // Several lengths can only be refused before waiting or allocating. 16'384'001 is one over
        // Thrift's default limit of 16'384'000 and just 64 bytes follow, so a server waiting for
        // the rest would not close. 0x7FFFFFF0 promises nearly 2 GiB from a frame that ends right
        // there. The frame_of cases carry a correct outer length, so the framing succeeds and the
        // message itself has to be refused.
        return {
            {"zero length", big_endian (0)},
            {"length FF FF FF FF", big_endian (0xFFFFFFFFu)},
            {"length above the frame limit", big_endian (16'384'001) + std::string (64, 'x')},
            {"garbage", frame_of (std::string ("\x13\x37", 2) + "garbage that is no Thrift message")},
            {"truncated message", frame_of (valid.substr (4, 12))},
            {"wrong field type",
             frame_of (apply_source_diff_header() + std::string ("\x0b\x00\x09", 3) + big_endian (2) + "no" + '\0' +
                       '\0' + '\0')},
            {"string longer than the frame",
             frame_of (apply_source_diff_header() + std::string ("\x0b\x00\x01", 3) + big_endian (0x7FFFFFF0u))},
            // A reply, an exception and an unknown type are not for the renderer to process.
            {"reply message type", frame_of (std::string ("\x80\x01\x00\x02", 4) + valid.substr (8))},
            {"exception message type", frame_of (std::string ("\x80\x01\x00\x03", 4) + valid.substr (8))},
            {"unknown message type", frame_of (std::string ("\x80\x01\x00\x07", 4) + valid.substr (8))},
            {"unversioned reply",
             frame_of (big_endian (17) + "apply_source_diff" + std::string ("\x02", 1) + valid.substr (8 + 4 + 17))},
            {"list longer than the frame",
             frame_of (std::string ("\x80\x01\x00\x04", 4) + big_endian (18) + "post_source_states" + big_endian (0) +
                       std::string ("\x0f\x00\x01\x0c", 4) + big_endian (0x7FFFFFF0u))},
        };
    }

    class MalformedFrameTest : public Link_fixture, public ::testing::WithParamInterface<Malformed_case>
    {
    };

    // The descriptor of this process's listening socket on port, or -1.
    int listening_socket_on (unsigned short port)
    {
        // Tries descriptor numbers in turn; unused numbers and plain files make getsockopt fail
        // and are passed over. SO_ACCEPTCONN tells the listener from its accepted connections,
        // which share its local port.
        for (int fd = 0; fd < 4096; ++fd)
        {
            int listening = 0;
            socklen_t size = sizeof (listening);
            sockaddr_in local{};
            socklen_t local_size = sizeof (local);
            if (::getsockopt (fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening == 1 &&
                ::getsockname (fd, reinterpret_cast<sockaddr*> (&local), &local_size) == 0 &&
                local.sin_family == AF_INET && ntohs (local.sin_port) == port)
                return fd;
        }
        return -1;
    }
} // namespace

TEST_P (MalformedFrameTest, ends_only_its_own_connection_with_one_log_line)
{
    start();
    auto& bystander = connect();
    auto& offender = connect();
    offender.claim (2);
    bystander.claim (3);
    // The offender must hold slot 2 before its bad frame, or finding -1 there later would prove
    // nothing. Waiting for three calls lets the bystander's earlier messages arrive, so that the
    // next index belongs to the disconnect.
    ASSERT_TRUE (pump ([&] { return bystander.call_count() >= 3 && host->sources[2].channel == 2; }));
    const auto bystander_calls = bystander.call_count();

    Stream_capture log;
    offender.send_raw (GetParam().bytes);
    ASSERT_TRUE (pump ([&] { return offender.closed_by_renderer() && host->session_count() == 1; }));
    EXPECT_EQ (log.count_containing (offender.address()), 1u) << log.text();

    // Like a read error: the slot is freed and the others hear of it.
    EXPECT_EQ (host->sources[2].channel, -1);
    // With 3 calls counted before, this waits for a fourth, and calls()[3] is the message that
    // followed the disconnect.
    ASSERT_TRUE (wait_calls (bystander, bystander_calls + 1));
    EXPECT_EQ (bystander.calls()[bystander_calls].sources.size(), 1u);

    // The other plug-in is still served.
    bystander.claim (4);
    ASSERT_TRUE (pump ([&] { return host->sources[4].channel == 4; }));
}

INSTANTIATE_TEST_SUITE_P (Frames,
                          MalformedFrameTest,
                          ::testing::ValuesIn (malformed_frames()),
                          [] (const auto& info)
                          {
                              // GoogleTest takes no spaces in a parameter's name, so "zero length"
                              // becomes "zero_length". Two cases whose names differ only in
                              // punctuation would collide.
                              std::string name;
                              for (char c : info.param.name)
                                  name += std::isalnum (static_cast<unsigned char> (c)) ? c : '_';
                              return name;
                          });

TEST_F (Link_fixture, repeated_bad_frames_do_not_grow_memory)
{
    start();
    Stream_capture log;
    const auto bad_frames = malformed_frames();
    // Opens one connection per bad frame and waits until the host has no session left, so the
    // sessions never overlap. The lambda returns void because a failing ASSERT_TRUE leaves by a
    // plain return.
    auto round = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Plugin_peer offender (port());
            offender.send_raw (bad_frames[static_cast<std::size_t> (i) % bad_frames.size()].bytes);
            ASSERT_TRUE (pump ([&] { return offender.closed_by_renderer(); }));
            ASSERT_TRUE (pump ([&] { return host->session_count() == 0; }));
        }
    };
    // The first 50 connections let one-time allocations happen before the level is measured.
    round (50);
    const auto settled = allocated_bytes();
    round (300);
    const auto after = allocated_bytes();
    // 1 MiB over 300 connections leaves about 3,495 bytes for each, so steady growth beyond that
    // fails. The 300 go through the 12 bad frames 25 times.
    EXPECT_LT (after, settled + (1u << 20)) << "grew from " << settled << " to " << after;
}

TEST_F (Link_fixture, a_restart_closes_every_connection_and_accepts_anew)
{
    // A fixed port, so that the plug-ins find the restarted listener where they left it.
    unsigned short fixed = 0;
    {
        // Port 0 makes the system pick a free port. The block's end closes the acceptor again;
        // while it was open, start() could not listen on that number.
        boost::asio::io_context probe;
        boost::asio::ip::tcp::acceptor acceptor (probe, {boost::asio::ip::make_address_v4 ("127.0.0.1"), 0});
        fixed = acceptor.local_endpoint().port();
    }
    start (256, {}, fixed);
    // These addresses are kept while later connect() calls add peers, so connect() has to return
    // references that stay valid.
    std::vector<Plugin_peer*> three = {&connect(), &connect(), &connect()};
    three[0]->claim (1);
    ASSERT_TRUE (pump ([&] { return host->sources[1].channel == 1; }));

    Stream_capture log;
    ASSERT_TRUE (server->restart_listener());
    // Checked without pumping: restart_listener() has to end the sessions and free their slots
    // before it returns.
    EXPECT_EQ (host->session_count(), 0u);
    EXPECT_EQ (host->sources[1].channel, -1);
    // The first connection's: the other two from the same address within the same second are
    // counted, not written, and the listener's own cancel is its normal end, not logged.
    EXPECT_EQ (log.count_containing ("Operation canceled"), 1u) << log.text();
    // Each peer learns of the close on its own reader thread, so this does need a wait.
    for (auto* peer : three)
        EXPECT_TRUE (pump ([&] { return peer->closed_by_renderer(); }));

    EXPECT_EQ (port(), fixed);
    auto& again = connect();
    again.claim (1);
    ASSERT_TRUE (pump ([&] { return host->sources[1].channel == 1; }));
}

TEST_F (Link_fixture, a_taken_port_is_reported_and_retried_at_the_next_start)
{
    start();
    const auto taken = port();
    auto other_host = std::make_shared<Source_table_host>();
    std::vector<std::string> other_notices;
    LinkSettings settings;
    settings.bind_address = "127.0.0.1";
    settings.port = taken;
    // Announcements go to the fixture's own loopback socket in place of a real group.
    settings.announce_group = "127.0.0.1";
    settings.announce_port = announcements.local_endpoint().port();
    PluginLinkServer second (other_host, settings, [&] (const std::string& m) { other_notices.push_back (m); });

    Stream_capture log;
    // Starts as true, so that the false expected below can only come from the call's result.
    bool listening = true;
    EXPECT_NO_THROW (listening = second.restart_listener());
    EXPECT_FALSE (listening);
    EXPECT_FALSE (second.is_listening());
    EXPECT_EQ (log.count_containing ("bind"), 1u) << log.text();
    ASSERT_EQ (other_notices.size(), 1u);
    EXPECT_NE (other_notices[0].find (std::to_string (taken)), std::string::npos);

    // Frees the port while second still exists: the same object must be able to listen after a
    // failed bind.
    server->shutdown_link();
    EXPECT_TRUE (second.restart_listener());
    EXPECT_TRUE (second.is_listening());
}

struct Queue_cap_case
{
    // Used unchanged as the GoogleTest parameter name, so letters, digits and underscores only.
    std::string name;
    std::size_t per_connection;
    std::size_t shared;
    // Part of the log line that tells which of the two caps was hit.
    std::string line;
    // Reading pauses below the caps in one case: the peer must be closed all the same.
    std::size_t pause_above = vintrel::networking::link_limits{}.pause_reading_above;
    std::size_t resume_below = vintrel::networking::link_limits{}.resume_reading_below;
};

void PrintTo (const Queue_cap_case& c, std::ostream* out)
{
    *out << c.name;
}

class QueueCapTest : public Link_fixture, public ::testing::WithParamInterface<Queue_cap_case>
{
};

TEST_P (QueueCapTest, a_peer_that_does_not_read_is_closed_at_the_cap)
{
    vintrel::networking::link_limits limits;
    limits.max_queued_write_bytes = GetParam().per_connection;
    limits.max_total_queued_write_bytes = GetParam().shared;
    limits.pause_reading_above = GetParam().pause_above;
    limits.resume_reading_below = GetParam().resume_below;
    start (256, limits);
    // This peer does not read, so what is forwarded to it fills the socket buffers first and then
    // the server's queue.
    auto& slow = connect (false);
    auto& busy = connect();
    slow.claim (1);
    busy.claim (2);
    ASSERT_TRUE (pump ([&] { return host->sources[1].channel == 1 && busy.call_count() >= 3; }));

    Stream_capture log;
    // 200,000 moves forwarded to the slow peer: about 12 MB, far beyond the cap plus what
    // the sockets buffer.
    std::string moves;
    // Each move takes roughly 60 bytes. x counts up to 199'999, so finding that value in the host
    // shows that the stream was processed to its end.
    for (int i = 0; i < 200'000; ++i)
        moves += framed_call (
            [&] (auto& client)
            {
                model::SourceDiff move;
                move.source_index = 2;
                model::Position position;
                position.x = i;
                move.__set_full_position (position);
                client.apply_source_diff (move);
            });
    // Needs its own thread: the write blocks once the socket buffers are full, and it is this
    // thread's pumping that makes the server read.
    std::thread sender ([&] { busy.send_raw (moves); });
    ASSERT_TRUE (pump ([&] { return host->session_count() == 1; }));
    // The busy peer must lose nothing by the other's end. Where reading had paused, dropping the
    // slow peer's queue has to let it resume, or x would stop short of the last move.
    EXPECT_TRUE (pump ([&] { return host->sources[2].position.x == 199'999; }));
    sender.join();
    EXPECT_EQ (log.count_containing (GetParam().line), 1u) << log.text();
    EXPECT_EQ (log.count_containing (slow.address()), 1u);
    EXPECT_EQ (host->sources[1].channel, -1);
    // Bytes queued for the closed peer have to leave the shared count, or they would go on using
    // up the room of the others.
    EXPECT_TRUE (pump ([&] { return server->usage().queued_write_bytes == 0; }));
}

// The smaller cap is reached first: 256 KiB for the connection against 64 MiB shared in the first
// case, 16 MiB against 256 KiB in the second. In the third, reading pauses above 256 KiB, well
// before the 1 MiB cap, and resumes below 64 KiB.
INSTANTIATE_TEST_SUITE_P (
    Caps,
    QueueCapTest,
    ::testing::Values (
        Queue_cap_case{"its_own", 256u << 10, 64u << 20, "does not read"},
        Queue_cap_case{"shared_by_all_peers", 16u << 20, 256u << 10, "unsent messages would exceed"},
        Queue_cap_case{"its_own_while_reading_pauses", 1u << 20, 64u << 20, "does not read", 256u << 10, 64u << 10}),
    [] (const auto& info) { return info.param.name; });

TEST_F (Link_fixture, accepting_resumes_after_an_accept_error)
{
    vintrel::networking::link_limits limits;
    limits.accept_retry_delay = std::chrono::milliseconds (20);
    start (256, limits);

    // Shutting a listening socket down makes its pending accept fail (EINVAL on Linux);
    // listening again on the same socket then lets a retry succeed.
    const int listener = listening_socket_on (port());
    ASSERT_GE (listener, 0);
    Stream_capture log;
    ASSERT_EQ (::shutdown (listener, SHUT_RDWR), 0);
    // The failure has to be seen before the socket listens again; otherwise the accept might
    // simply succeed and no retry would be tested.
    ASSERT_TRUE (pump ([&] { return log.count_containing ("Invalid argument") > 0; })) << log.text();
    ASSERT_EQ (::listen (listener, 128), 0);

    // Connecting can succeed from the listen backlog alone, so it is the session count that shows
    // accepting has resumed.
    Plugin_peer plugin (port());
    EXPECT_TRUE (pump ([&] { return host->session_count() == 1; }));
    plugin.claim (3);
    EXPECT_TRUE (pump ([&] { return host->sources[3].channel == 3; }));
}

TEST_F (Link_fixture, connections_beyond_the_session_cap_are_closed_at_once)
{
    vintrel::networking::link_limits limits;
    limits.max_sessions_per_loopback_address = limits.max_sessions + 1;
    start (256, limits);
    Stream_capture log;
    std::vector<int> clients;
    for (int i = 0; i < 513; ++i)
    {
        const int fd = connect_loopback (port());
        ASSERT_GE (fd, 0);
        clients.push_back (fd);
        // Accepts as it goes, so that waiting connections do not fill the listen backlog and hold
        // up a later connect.
        server->poll();
    }
    ASSERT_TRUE (pump ([&] { return log.count_containing ("Refusing") == 1; }));
    EXPECT_EQ (host->session_count(), 512u);

    char byte = 0;
    // recv returns 0 when the other end has closed in order; a connection still being served would
    // deliver data or block.
    EXPECT_EQ (::recv (clients.back(), &byte, 1, 0), 0) << "the 513th connection is closed";
    for (int fd : clients)
        ::close (fd);
    EXPECT_TRUE (pump ([&] { return host->session_count() == 0; }));
}

TEST_F (Link_fixture, poll_survives_and_the_link_stops_cleanly_with_peers_connected)
{
    start();
    auto& plugin = connect();
    plugin.claim (0);
    ASSERT_TRUE (pump ([&] { return host->sources[0].channel == 0; }));
    // Destroys the link with a live session. Nothing can be polled afterwards, so the destructor
    // itself has to end the session and leave the host without a current one.
    server.reset();
    EXPECT_EQ (host->session_count(), 0u);
    EXPECT_EQ (host->current_session, nullptr);
}

// However a connection ends, its session goes with it: a session kept anywhere (the list of
// subscribers a forward went to, say) would keep a socket of the link's io_context, and
// releasing that socket after the link is gone corrupts the heap at the program's end.
enum class Ending
{
    closed_by_the_plugin,
    its_plugin_crashed,
    idle_without_a_claim,
    the_listener_restarted,
    the_link_ended
};

std::string ending_name (const ::testing::TestParamInfo<Ending>& info)
{
    // Indexed by the enum's value, so the order must follow Ending. A new ending needs a name here
    // and an entry in the suite's list below.
    static const char* const names[] = {"closed_by_the_plugin",
                                        "its_plugin_crashed",
                                        "idle_without_a_claim",
                                        "the_listener_restarted",
                                        "the_link_ended"};
    return names[static_cast<int> (info.param)];
}

class SessionEndTest : public Link_fixture, public ::testing::WithParamInterface<Ending>
{
};

TEST_P (SessionEndTest, the_ended_session_is_released_at_once)
{
    vintrel::networking::link_limits limits;
    // The idle case relies on other never claiming a source. The 300 ms also have to cover the
    // steps before the switch, where its session must still exist.
    limits.idle_timeout = std::chrono::milliseconds (300);
    start (8, limits);
    auto& mover = connect();
    auto& other = connect();
    mover.claim (1);
    ASSERT_TRUE (pump ([&] { return host->sources[1].channel == 1; }));
    // A move is forwarded to the other plug-in, which the link then counts as a subscriber.
    model::SourceDiff move;
    move.source_index = 1;
    move.__set_gain (3);
    mover.renderer().apply_source_diff (move);
    // Seeing the move arrive proves that it was forwarded, so whatever the link keeps for
    // forwarding has been filled by now.
    ASSERT_TRUE (pump (
        [&]
        {
            const auto calls = other.calls();
            return std::any_of (
                calls.begin(), calls.end(), [] (const auto& call) { return call.method == "apply_source_diff"; });
        }));

    // Weak, so that the test does not keep the session alive itself; the loop takes its candidates
    // by reference and leaves no owner behind either.
    std::weak_ptr<Session> session;
    for (const auto& [protocol, candidate] : host->sessions)
        if (candidate->peer == other.address())
            session = candidate;
    ASSERT_FALSE (session.expired());

    switch (GetParam())
    {
    case Ending::closed_by_the_plugin:
        other.close();
        break;
    case Ending::its_plugin_crashed:
        other.abort();
        break;
    // Nothing to do here: the idle timeout ends the connection.
    case Ending::idle_without_a_claim:
        break;
    case Ending::the_listener_restarted:
        ASSERT_TRUE (server->restart_listener());
        break;
    case Ending::the_link_ended:
        server.reset();
        break;
    }
    // Once the link is destroyed nothing is left to poll, and the session must be gone already. In
    // the other cases the host first has to drop from two sessions to one, or to none after a
    // restart.
    if (server != nullptr)
    {
        ASSERT_TRUE (pump ([&] { return host->session_count() < 2; }));
    }
    EXPECT_TRUE (session.expired()) << "the session outlived its connection";
}

INSTANTIATE_TEST_SUITE_P (Link_fixture,
                          SessionEndTest,
                          ::testing::Values (Ending::closed_by_the_plugin,
                                             Ending::its_plugin_crashed,
                                             Ending::idle_without_a_claim,
                                             Ending::the_listener_restarted,
                                             Ending::the_link_ended),
                          ending_name);

// A plug-in whose host vanishes sends nothing more, not even a close: only the kernel's
// keepalive probes notice a quiet connection.
TEST_F (Link_fixture, every_plugin_connection_probes_its_quiet_peer)
{
    // With these values a silent peer is given up after 4 + 5 * 2 = 14 s. They differ from the
    // defaults, so reading them back from the socket shows that the settings are applied.
    vintrel::networking::link_limits limits;
    limits.dead_peer.idle = std::chrono::seconds (4);
    limits.dead_peer.interval = std::chrono::seconds (2);
    limits.dead_peer.probes = 5;
    for (const auto& given : {vintrel::networking::link_limits{}, limits})
    {
        start (8, given);
        auto& plugin = connect();
        // Both ends of the connection belong to this process; the one whose remote address is the
        // plug-in's is the server's.
        const int fd = descriptor_connected_to (plugin.address());
        ASSERT_GE (fd, 0);
        const auto& expected = given.dead_peer;
        // In order: keepalive on, idle and interval in seconds, the number of probes, and a user
        // timeout of 0, which means the system's default.
        EXPECT_EQ (
            dead_peer_options_of (fd),
            (Dead_peer_options{1, int (expected.idle.count()), int (expected.interval.count()), expected.probes, 0}));
        // Ends the readers and the link, so that the second round starts with neither.
        peers.clear();
        server.reset();
    }
    // What a plug-in gets unless the program is told otherwise: dead within about 5 s.
    const vintrel::networking::dead_peer_detection defaults;
    EXPECT_EQ (defaults.idle + defaults.probes * defaults.interval, std::chrono::seconds (5));
    EXPECT_EQ (defaults.unanswered, std::chrono::milliseconds (5000));
}
} // namespace networking::testing
