/*
 * Drives the plug-in's network client against a scripted renderer on the loopback address and
 * checks what reaches its owner. The fixture steps the client by hand through timerCallback.
 * Connection notices and errors go to the owner during those steps, while decoded calls wait in a
 * queue until drain() runs them, so a test must tick first and drain second. The cases cover
 * broken, split, joined and very large frames, calls made while disconnected, back-off after
 * failures, destruction during a stalled connect and the socket's probe settings.
 */
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <unistd.h>

#include "Link_fixture.h"
#include "Network/NetworkClientThread.h"
#include "common/Log_capture.h"

namespace
{
namespace model = zk::orvane::model;
using boost::asio::ip::tcp;
using networking::testing::frame_of;
using networking::testing::framed_call;
using zk::network::NetworkClientThread;

// The owner side: every notice in order, and the calls drained from the queue.
class Recording_owner : public zk::network::OrvanePluginHandlerBase, public model::OrvanePluginIf
{
public:
    void on_connected() override { events.push_back ("connected"); }
    void on_disconnected() override { events.push_back ("disconnected"); }
    // An error sent by the renderer and a message raised by the client itself both arrive here and
    // look alike in the list; even the "Connected to" message comes this way.
    void post_error (const std::string& message) override { events.push_back ("error: " + message); }

    void post_set_source_channel_result (const model::Set_source_channel_result::type result) override
    {
        // Records the enum's number: SUCCESS_CHANNEL_CLAIMED becomes "result 1".
        calls.push_back ("result " + std::to_string (int (result)));
    }
    void post_source_states (const std::vector<model::Source>& sources) override
    {
        calls.push_back ("states " + std::to_string (sources.size()));
    }
    void apply_source_diff (const model::SourceDiff& diff) override
    {
        calls.push_back ("diff " + std::to_string (diff.source_index));
    }
    void drag_begin (const int32_t channel) override { calls.push_back ("drag_begin " + std::to_string (channel)); }
    void source_dragged (const int32_t channel, const model::Position&) override
    {
        calls.push_back ("source_dragged " + std::to_string (channel));
    }
    void drag_end (const int32_t channel) override { calls.push_back ("drag_end " + std::to_string (channel)); }

    std::size_t count (const std::string& event) const
    {
        // Counts exact matches, so an error has to be given with its full text.
        return std::size_t (std::count (events.begin(), events.end(), event));
    }

    // Connection notices and errors, kept apart from the renderer's other calls so that tests can
    // check the order of each list on its own.
    std::vector<std::string> events;
    std::vector<std::string> calls;
};

// A frame as the renderer sends it to a plug-in.
std::string plugin_frame (const std::function<void (model::OrvanePluginClient&)>& call)
{
    auto sink = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    // The framed transport puts the four-byte length in front when the client flushes at the end
    // of a call, so the sink ends up with one complete frame per call.
    auto framed = std::make_shared<apache::thrift::transport::TFramedTransport> (sink);
    model::OrvanePluginClient client (std::make_shared<apache::thrift::protocol::TBinaryProtocol> (framed));
    call (client);
    return sink->getBufferAsString();
}

std::string unknown_method_frame()
{
    // The generated client cannot send a method it doesn't have, so the message is written by
    // hand: a one-way call with an empty argument struct, wrapped into a frame afterwards.
    auto body = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol out (body);
    out.writeMessageBegin ("nope", apache::thrift::protocol::T_ONEWAY, 0);
    out.writeStructBegin ("nope_args");
    out.writeFieldStop();
    out.writeStructEnd();
    out.writeMessageEnd();
    return frame_of (body->getBufferAsString());
}

std::string length_only (uint32_t length)
{
    // High byte first, as the framing needs: 16,384,001 gives 00 FA 00 01. The braces make a
    // string of exactly four characters, zero bytes included.
    return {char (length >> 24), char (length >> 16), char (length >> 8), char (length)};
}

// A scripted renderer: a loopback listener whose connection the test writes raw bytes to.
// The client is stepped by calling the master's pass directly, as its timer would.
class Client_fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        acceptor.open (tcp::v4());
        // Port 0 lets the kernel choose a free port, which is read back below, so parallel test
        // runs don't collide.
        acceptor.bind (tcp::endpoint (boost::asio::ip::make_address_v4 ("127.0.0.1"), 0));
        acceptor.listen();
        port = acceptor.local_endpoint().port();
    }

    void make_client()
    {
        // The port is passed as a function, so the client asks for it when it needs it instead of
        // keeping a fixed number.
        client = std::make_unique<NetworkClientThread> (&owner, "127.0.0.1", [this] { return int (port); });
    }

    void tick()
    {
        client->get_master().timerCallback();
        // A short real pause between passes, so that sockets and other threads can make progress.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    bool tick_until (const std::function<bool()>& done)
    {
        // At most 5000 passes of at least 1 ms each. The condition is checked before a pass, so
        // nothing is stepped once it holds, and once more after the last pass.
        for (int i = 0; i < 5000; ++i)
        {
            if (done())
                return true;
            tick();
        }
        return done();
    }

    // Steps through back-offs until the client connects, then takes the connection.
    void connect()
    {
        make_client();
        ASSERT_TRUE (tick_until ([this] { return owner.count ("connected") == 1; }));
        // The kernel completes the handshake for a listening socket by itself, so the client can
        // report its connection before this accept, which then finds it waiting.
        acceptor.accept (peer);
    }

    void drain()
    {
        zk::network::Plugin_callback callback;
        // Runs the queued calls on the test's thread, in queue order, until none is left. Until
        // then owner.calls stays empty even if frames have been decoded.
        while (client->callbacks().try_dequeue (callback))
            callback (&owner);
    }

    void write (const std::string& bytes)
    {
        boost::asio::write (peer, boost::asio::buffer (bytes));
        // Loopback delivers at once; the pause makes sure the next step finds it all.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    // Must stay ahead of the acceptor and the peer, which are built on it and have to be destroyed
    // before it.
    boost::asio::io_context context;
    tcp::acceptor acceptor{context};
    tcp::socket peer{context};
    unsigned short port = 0;
    Recording_owner owner;
    // Declared last, so it is destroyed first, while the owner and the port it refers to still
    // exist.
    std::unique_ptr<NetworkClientThread> client;
};

struct Failure_case
{
    // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    std::string name;
    std::string bytes; // empty: the renderer closes the connection
    std::string text;  // what the owner and the error stream get (a prefix for the protocol error)
    std::string also;  // further text the message holds
};

// GoogleTest finds this by argument lookup, so it has to stay in the same namespace as the struct.
// Without it, a failure would print the parameter as raw bytes.
void PrintTo (const Failure_case& given, std::ostream* out)
{
    *out << given.name;
}

class NetworkClientThread_failures : public Client_fixture, public ::testing::WithParamInterface<Failure_case>
{
};

TEST_P (NetworkClientThread_failures, a_bad_frame_or_a_closed_peer_disconnects_with_its_text_and_backs_off)
{
    const auto& given = GetParam();
    // Starts before the client exists, so that whatever it prints to the error stream is caught.
    Stream_capture errors (std::cerr);
    connect();
    tick();
    const auto connected_events = owner.events.size();

    if (given.bytes.empty())
        peer.close();
    else
        write (given.bytes);
    ASSERT_TRUE (tick_until ([&] { return owner.count ("disconnected") == 1; }));

    // A failure brings exactly two notices, the disconnect and then the error, so a repeated
    // report fails here.
    ASSERT_EQ (owner.events.size(), connected_events + 2);
    const auto& error = owner.events.back();
    EXPECT_EQ (error.rfind ("error: " + given.text, 0), 0u) << error;
    // An empty text is found at position 0, so cases without further text pass this line.
    EXPECT_NE (error.find (given.also), std::string::npos) << error;
    EXPECT_NE (errors.text().find (given.text), std::string::npos) << errors.text();
    EXPECT_FALSE (client->is_connected());
    // The back-off added in the failing step is already one 20 ms tick shorter.
    EXPECT_GE (client->countdown_ms.load(), 80);
    EXPECT_LE (client->countdown_ms.load(), 179);
    drain();
    // Even after draining nothing has been called, so no part of a bad frame got through as a
    // call.
    EXPECT_TRUE (owner.calls.empty());
}

// The lengths sit at the edges of the check: the top bit set reads as -2147483648 in a signed
// 32-bit number, zero is refused too, and 16,384,001 is one above a cap of 16,384,000. None of
// these has a body, so the client must refuse on the length alone.
INSTANTIATE_TEST_SUITE_P (
    NetworkClientThread,
    NetworkClientThread_failures,
    ::testing::Values (
        Failure_case{"peer_close", "", "socket is closed", ""},
        Failure_case{"high_bit_length", length_only (0x80000000u), "invalid frame size: -2147483648", ""},
        Failure_case{"zero_length", length_only (0), "invalid frame size: 0", ""},
        Failure_case{"length_above_the_cap", length_only (16'384'001), "frame to large: 16384001", ""},
        Failure_case{
            "unknown_method", unknown_method_frame(), "thrift protocol error: ", "Invalid method name: 'nope'"}),
    [] (const auto& info) { return info.param.name; });

TEST_F (Client_fixture, a_frame_split_over_two_writes_is_dispatched_once_after_the_second)
{
    connect();
    const auto frame = plugin_frame ([] (model::OrvanePluginClient& c) { c.send_post_error ("hello"); });
    // Seven bytes are the whole length and the first three bytes of the body, so the client knows
    // how much is to come but must keep waiting.
    write (frame.substr (0, 7));
    for (int i = 0; i < 5; ++i)
        tick();
    drain();
    EXPECT_EQ (owner.events.size(), 2u) << "nothing but the connect";

    write (frame.substr (7));
    // One pass is enough, as the pause in write() has let the rest arrive.
    tick();
    drain();
    EXPECT_EQ (owner.events.back(), "error: hello");
    EXPECT_EQ (owner.count ("error: hello"), 1u);
}

TEST_F (Client_fixture, frames_buffered_together_are_dispatched_in_one_step_in_order)
{
    connect();
    // One write holds three frames, and the single pass below must dispatch them all; a client
    // taking one frame per pass would give only "drag_begin 4".
    write (plugin_frame ([] (model::OrvanePluginClient& c) { c.send_drag_begin (4); }) +
           plugin_frame (
               [] (model::OrvanePluginClient& c)
               { c.send_post_set_source_channel_result (model::Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED); }) +
           plugin_frame ([] (model::OrvanePluginClient& c) { c.send_drag_end (4); }));
    tick();
    drain();
    EXPECT_EQ (owner.calls, (std::vector<std::string>{"drag_begin 4", "result 1", "drag_end 4"}));
    EXPECT_TRUE (client->is_connected());
}

TEST_F (Client_fixture, a_frame_larger_than_the_receive_buffer_is_dispatched)
{
    connect();
    // Nine names of 1,000,000 characters give more than 9,000,000 bytes: above the 8 MiB
    // (8,388,608) checked below, yet under the cap on the frame length.
    std::vector<model::Source> sources (9);
    for (auto& source : sources)
        source.name = std::string (1'000'000, 'n');
    const auto frame = plugin_frame ([&] (model::OrvanePluginClient& c) { c.send_post_source_states (sources); });
    ASSERT_GT (frame.size(), std::size_t (8) << 20);

    // The blocking write needs a thread of its own: the sockets cannot buffer this much, and the
    // client only reads while this thread ticks it.
    std::thread writer ([&] { boost::asio::write (peer, boost::asio::buffer (frame)); });
    const bool arrived = tick_until (
        [&]
        {
            drain();
            return !owner.calls.empty();
        });
    // Joined before the assertion, because a failed ASSERT returns at once and destroying a thread
    // that is still joinable ends the program.
    writer.join();
    ASSERT_TRUE (arrived);
    EXPECT_EQ (owner.calls, (std::vector<std::string>{"states 9"}));
    EXPECT_TRUE (client->is_connected());
}

TEST_F (Client_fixture, calls_while_disconnected_are_skipped_and_calls_while_connected_are_one_frame_each)
{
    make_client();
    client->apply_source_diff (model::SourceDiff());
    client->drag_begin (1);
    // The two calls above are skipped in silence, without an error to the owner.
    EXPECT_TRUE (owner.events.empty());

    ASSERT_TRUE (tick_until ([this] { return owner.count ("connected") == 1; }));
    acceptor.accept (peer);
    client->drag_end (6);

    const auto expected = framed_call ([] (model::OrvaneRendererClient& c) { c.drag_end (6); });
    std::string received (expected.size(), '\0');
    // Reads exactly as many bytes as the expected frame has. If the skipped calls had been kept
    // for later, their bytes would come first and the comparison would fail.
    boost::asio::read (peer, boost::asio::buffer (received));
    EXPECT_EQ (received, expected);
    EXPECT_EQ (owner.events, (std::vector<std::string>{"error: Connected to 127.0.0.1", "connected"}));
}

TEST_F (Client_fixture, with_nothing_listening_every_attempt_fails_with_the_connect_error_and_backs_off)
{
    // The port number is kept in the fixture, so the client still has a target, but the kernel now
    // refuses the connection.
    acceptor.close();
    make_client();
    // Three disconnects without a connect show that the client goes on trying after each back-off.
    ASSERT_TRUE (tick_until ([this] { return owner.count ("disconnected") == 3; }));
    EXPECT_EQ (owner.events[1].rfind ("error: connect() failed: Connection refused", 0), 0u) << owner.events[1];
    EXPECT_EQ (owner.count ("connected"), 0u);
}

// A listener whose backlog is full: the kernel drops further SYNs, so a connect hangs.
TEST (NetworkClientThread, destroying_a_client_whose_connect_stalls_returns_in_time_and_reports_nothing_later)
{
    const int listener = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t size = sizeof (address);
    ASSERT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&address), size), 0);
    ASSERT_EQ (::listen (listener, 0), 0);
    ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &size);

    // These sockets stay open until the end of the test, since closing one could free a place in
    // the queue and let the client's connect through.
    std::vector<int> fillers;
    bool stalled = false;
    for (int i = 0; i < 16 && !stalled; ++i)
    {
        const int filler = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        fillers.push_back (filler);
        ::connect (filler, reinterpret_cast<sockaddr*> (&address), size);
        pollfd waiting{filler, POLLOUT, 0};
        // A socket becomes writable once its handshake is done. If poll returns 0 after 100 ms,
        // the queue is full and the client's attempt will hang as well.
        stalled = ::poll (&waiting, 1, 100) == 0;
    }
    ASSERT_TRUE (stalled);

    Stream_capture errors (std::cerr);
    Recording_owner owner;
    auto client =
        std::make_unique<NetworkClientThread> (&owner, "127.0.0.1", [&] { return int (ntohs (address.sin_port)); });
    auto* master = &client->get_master();
    master->timerCallback(); // starts the attempt
    // Gives the attempt time to reach the stalled connect, so that destruction really meets it
    // half-way.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    const auto before = std::chrono::steady_clock::now();
    client.reset();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT (took, std::chrono::milliseconds (2000));
    RecordProperty ("destruction_ms", int (std::chrono::duration_cast<std::chrono::milliseconds> (took).count()));

    // Past the attempt's own timeout: nothing reaches the owner any more.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1200);
    EXPECT_TRUE (owner.events.empty());
    // JUCE prints this text when a thread does not stop in time and is killed, so its absence
    // shows that the thread ended by itself.
    EXPECT_EQ (errors.text().find ("killing thread by force"), std::string::npos);

    for (const int filler : fillers)
        ::close (filler);
    ::close (listener);
}
} // namespace

// A renderer whose host vanishes sends nothing more: the client's probes notice, so that it
// connects again, and claims again, once the host is back. The kernel's user timeout stays
// off: it would also end a connection to a renderer that is only slow to read.
TEST_F (Client_fixture, the_connection_probes_a_quiet_renderer)
{
    connect();
    // The renderer's own end is the address the client is connected to, which is how the client's
    // descriptor is found among those of this process.
    const auto peer_end = peer.local_endpoint();
    const int fd = networking::testing::descriptor_connected_to (peer_end.address().to_string() + ":" +
                                                                 std::to_string (peer_end.port()));
    ASSERT_GE (fd, 0);
    EXPECT_EQ (networking::testing::dead_peer_options_of (fd), (networking::testing::Dead_peer_options{1, 2, 1, 3, 0}));
}
