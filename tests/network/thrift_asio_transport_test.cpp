/*
 * Drives thrift_asio_transport over real loopback TCP connections: the transport has one end, and
 * the other is a plain socket that the test reads, writes or closes. Neither fixture runs io in
 * the background; a test runs it through settle, deliver or directly, so counts checked before
 * that show the state with no write completed yet. Recording_handler collects the transport's
 * reports. The first fixture looks at a single connection; the second opens several that share one
 * link_usage and are sent the same pieces, to check the per-connection cap beside the shared one.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <networking/link_error.h>
#include <networking/thrift_asio_transport.h>

#include "Link_fixture.h"

namespace vintrel::networking
{
namespace
{
    using boost::asio::ip::tcp;

    // Keeps counts and a list, not flags, so that a test can tell a report made twice from one
    // made once.
    struct Recording_handler : thrift_asio_transport::event_handlers
    {
        void on_error (const boost::system::error_code& error) override { errors.push_back (error); }
        void on_connected() override { ++connected; }
        void on_disconnected() override { ++disconnected; }

        std::vector<boost::system::error_code> errors;
        int connected = 0;
        int disconnected = 0;
    };

    // A transport over one end of a loopback connection; the test holds the other end.
    class TransportTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Port 0 takes any free port. The connect below can return before accept is called
            // because the listening socket's backlog completes the handshake, so one thread can do
            // both.
            tcp::acceptor acceptor (io, {boost::asio::ip::make_address_v4 ("127.0.0.1"), 0});
            socket = std::make_shared<tcp::socket> (io);
            peer.connect (acceptor.local_endpoint());
            acceptor.accept (*socket);
        }

        std::shared_ptr<thrift_asio_transport> make (std::size_t cap = link_limits{}.max_queued_write_bytes)
        {
            link_limits limits;
            limits.max_queued_write_bytes = cap;
            return std::make_shared<thrift_asio_transport> (socket, handler, limits);
        }

        void write (thrift_asio_transport& transport, const std::string& text)
        {
            transport.write (reinterpret_cast<const uint8_t*> (text.data()), static_cast<uint32_t> (text.size()));
        }

        std::string read_peer (std::size_t size)
        {
            std::string text (size, '\0');
            boost::asio::read (peer, boost::asio::buffer (text));
            return text;
        }

        // Runs one handler at a time until the queue is empty or io has no work left. The restart
        // comes first because an io_context that ran dry stays stopped. With a full socket and a
        // peer that does not read, this blocks.
        void settle (thrift_asio_transport& transport)
        {
            io.restart();
            while (transport.queued_bytes() > 0 && io.run_one() > 0)
            {
            }
        }

        boost::asio::io_context io;
        tcp::socket peer{io};
        std::shared_ptr<tcp::socket> socket;
        Recording_handler handler;
    };
} // namespace

TEST_F (TransportTest, writes_made_during_a_write_follow_together_in_order)
{
    auto transport = make();
    write (*transport, "first");
    EXPECT_EQ (transport->queued_bytes(), 5u) << "one write in flight";
    write (*transport, "second");
    write (*transport, "third");
    // 5 + 6 + 5: bytes in flight stay counted until their write completes, and io has not run yet.
    EXPECT_EQ (transport->queued_bytes(), 16u);
    settle (*transport);
    EXPECT_EQ (read_peer (16), "firstsecondthird");
    EXPECT_TRUE (handler.errors.empty());
}

TEST_F (TransportTest, thousands_of_small_pieces_arrive_byte_for_byte_in_order_through_a_full_socket)
{
    // More pieces than one system call takes and more bytes than the sockets buffer: some
    // pieces are taken only in part, and the rest must follow exactly once.
    socket->set_option (boost::asio::socket_base::send_buffer_size (65536));
    peer.set_option (boost::asio::socket_base::receive_buffer_size (65536));
    auto transport = make();
    std::string expected;
    // Lengths and letters vary so that a lost or repeated part shows: i = 100 gives "100www;". All
    // 20,000 pieces come to 1,068,179 bytes, far above the 65,536 asked for on each side.
    for (int i = 0; i < 20'000; ++i)
    {
        auto piece = std::make_shared<const std::string> (
            std::to_string (i) + std::string (static_cast<std::size_t> (i % 97), char ('a' + i % 26)) + ";");
        expected += *piece;
        transport->write_shared (std::move (piece));
    }
    std::string received;
    // This has to be another thread: settle waits for room in the socket, and room appears only as
    // the peer reads. The test looks at received only after the join.
    std::thread reader ([&] { received = read_peer (expected.size()); });
    settle (*transport);
    reader.join();
    // Compared as a bool so that a failure does not print a megabyte of text twice. Both strings
    // have the same length, since read_peer reads exactly expected.size() bytes, so mismatch stays
    // in range.
    EXPECT_TRUE (received == expected) << "the first difference is at byte "
                                       << std::mismatch (received.begin(), received.end(), expected.begin()).first -
                                              received.begin();
    EXPECT_EQ (transport->queued_bytes(), 0u);
    EXPECT_TRUE (handler.errors.empty());
}

TEST_F (TransportTest, a_zero_length_write_is_harmless)
{
    auto transport = make();
    write (*transport, "");
    io.poll();
    write (*transport, "x");
    settle (*transport);
    EXPECT_EQ (read_peer (1), "x");
    EXPECT_TRUE (handler.errors.empty());
}

TEST_F (TransportTest, close_of_a_closed_socket_still_reports_the_disconnect)
{
    auto transport = make();
    socket->close();
    transport->close();
    EXPECT_EQ (handler.disconnected, 1);
    EXPECT_TRUE (handler.errors.empty());
    EXPECT_FALSE (transport->isOpen());
}

// A session may hold its transport a while after the connection ended; the socket, which
// belongs to the link's io_context, must not be held with it.
TEST_F (TransportTest, a_closed_transport_lets_its_socket_go)
{
    auto transport = make();
    // Once the fixture drops its own reference, only the transport's side keeps the socket alive.
    // It must expire right at close, before io runs, so the pending handler of the unsent write
    // must not own it either.
    const std::weak_ptr<tcp::socket> held = socket;
    socket = nullptr;
    write (*transport, "unsent");
    transport->close();
    EXPECT_TRUE (held.expired());
    // A late write has to be dropped quietly: nothing stays queued and no second disconnect is
    // reported.
    write (*transport, "after the close");
    io.restart();
    io.poll();
    EXPECT_EQ (transport->queued_bytes(), 0u);
    EXPECT_EQ (handler.disconnected, 1);
}

TEST_F (TransportTest, close_while_receiving_reports_the_cancellation)
{
    auto transport = make();
    transport->open();
    EXPECT_EQ (handler.connected, 1);
    int no_delay = 0;
    {
        tcp::no_delay option;
        socket->get_option (option);
        no_delay = option.value();
    }
    EXPECT_EQ (no_delay, 1);

    transport->close();
    io.poll();
    ASSERT_EQ (handler.errors.size(), 1u);
    EXPECT_EQ (handler.errors[0], boost::asio::error::operation_aborted);
    // The tests above that close without open count one disconnect; here the count is two, so a
    // handler must bear on_disconnected more than once for a connection.
    EXPECT_EQ (handler.disconnected, 2);
}

TEST_F (TransportTest, read_returns_buffered_bytes_and_peek_sees_them)
{
    auto transport = make();
    transport->open();
    EXPECT_FALSE (transport->peek());
    boost::asio::write (peer, boost::asio::buffer (std::string ("abcdef")));

    // The test never runs io, so read itself has to get the bytes. Taking 4 of the 6 leaves "ef"
    // for peek to find.
    uint8_t first[4]{};
    EXPECT_EQ (transport->read (first, 4), 4u);
    EXPECT_EQ (std::string (first, first + 4), "abcd");
    EXPECT_TRUE (transport->peek());
    uint8_t rest[2]{};
    EXPECT_EQ (transport->read (rest, 2), 2u);
    EXPECT_EQ (std::string (rest, rest + 2), "ef");
    transport->close();
}

TEST_F (TransportTest, a_write_failure_reports_once_and_drops_the_queue)
{
    auto transport = make();
    peer.close();
    // The first write may still be taken by the kernel; the reset makes a later one fail.
    for (int i = 0; i < 100 && handler.errors.empty(); ++i)
    {
        write (*transport, std::string (1000, 'x'));
        io.restart();
        // Gives the reset time to come back, at most about half a second over the 100 rounds.
        io.run_for (std::chrono::milliseconds (5));
    }
    ASSERT_EQ (handler.errors.size(), 1u);
    EXPECT_EQ (handler.disconnected, 1);
    EXPECT_EQ (transport->queued_bytes(), 0u);
    EXPECT_FALSE (transport->isOpen());
}

TEST_F (TransportTest, writes_beyond_the_cap_close_the_connection_with_one_log_line)
{
    ::Stream_capture log;
    auto transport = make (100);
    write (*transport, std::string (60, 'a'));
    // 60 + 60 = 120 passes the cap of 100, while the first write alone fits. io is not run, so the
    // error, the close and the log line all come from within the calls to write.
    write (*transport, std::string (60, 'b'));
    ASSERT_EQ (handler.errors.size(), 1u);
    EXPECT_EQ (handler.errors[0], make_error_code (link_error::write_queue_full));
    EXPECT_FALSE (transport->isOpen());
    EXPECT_EQ (log.count_containing ("does not read"), 1u);
    EXPECT_EQ (log.count_containing ("127.0.0.1:" + std::to_string (peer.local_endpoint().port())), 1u);
}

TEST_F (TransportTest, origin_is_the_peers_address_and_port)
{
    auto transport = make();
    EXPECT_EQ (transport->getOrigin(), "127.0.0.1:" + std::to_string (peer.local_endpoint().port()));
    socket->close();
    EXPECT_THROW (transport->getOrigin(), boost::system::system_error);
}
} // namespace vintrel::networking

namespace vintrel::networking::testing
{
namespace
{
    using boost::asio::ip::tcp;

    // One connection's end as the link holds it, and the peer's end.
    struct Connection
    {
        std::shared_ptr<tcp::socket> socket;
        tcp::socket peer;
        Recording_handler handler;
        std::shared_ptr<thrift_asio_transport> transport;
        std::string received;
    };
} // namespace

// Connections of one link that are sent the same pieces, as forwards to every plug-in are.
class link_usage : public ::testing::Test
{
protected:
    void open (std::size_t count, const networking::link_limits& limits)
    {
        tcp::acceptor acceptor (io, {boost::asio::ip::make_address_v4 ("127.0.0.1"), 0});
        for (std::size_t i = 0; i < count; ++i)
        {
            // The Connection is built on the heap first and its transport last, so the handler
            // given to the transport keeps its address when the vector grows.
            auto& connection = *connections.emplace_back (std::make_unique<Connection> (
                Connection{std::make_shared<tcp::socket> (io), tcp::socket (io), {}, {}, {}}));
            connection.peer.connect (acceptor.local_endpoint());
            acceptor.accept (*connection.socket);
            connection.transport =
                std::make_shared<thrift_asio_transport> (connection.socket, connection.handler, limits, usage);
        }
    }

    // All transports get the same string object, not equal copies, so the shared usage can count
    // it once.
    void send_to_all (const std::shared_ptr<const std::string>& piece)
    {
        for (auto& connection : connections)
            connection->transport->write_shared (piece);
    }

    // Runs the link and lets every peer read until each has size bytes or its end closed.
    void deliver (std::size_t size)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        bool done = false;
        while (!done && std::chrono::steady_clock::now() < until)
        {
            io.restart();
            io.poll();
            done = true;
            for (auto& connection : connections)
            {
                boost::system::error_code error;
                std::array<char, 65536> chunk{};
                connection->peer.non_blocking (true);
                const auto count = connection->peer.read_some (boost::asio::buffer (chunk), error);
                if (!error)
                    connection->received.append (chunk.data(), count);
                // would_block only means that no bytes are there yet; any other error, end of file
                // included, counts as this peer being finished, so a closed connection does not
                // hold the loop until its deadline.
                const bool ended = error && error != boost::asio::error::would_block;
                done = done && (ended || connection->received.size() >= size);
            }
        }
        // A peer can have its bytes before the transport has handled the end of its write. This
        // last round runs those handlers, so that the byte counts are settled when the test reads
        // them.
        io.restart();
        io.poll();
    }

    boost::asio::io_context io;
    // Qualified because the fixture hides the type of the same name. Every transport made by open
    // shares this one object.
    std::shared_ptr<networking::link_usage> usage = std::make_shared<networking::link_usage>();
    std::vector<std::unique_ptr<Connection>> connections;
};

TEST_F (link_usage, a_piece_queued_for_many_connections_counts_once_against_the_shared_cap)
{
    // Twelve times the pieces would be far past the shared cap; once they are well within it.
    networking::link_limits limits;
    // 1,048,576 bytes: the three pieces make 600,000 when counted once, but 7,200,000 when counted
    // for each of the 12 connections.
    limits.max_total_queued_write_bytes = 1u << 20;
    open (12, limits);
    std::string expected;
    for (char fill : {'a', 'b', 'c'})
    {
        auto piece = std::make_shared<const std::string> (200'000, fill);
        send_to_all (piece);
        expected += *piece;
    }
    EXPECT_EQ (usage->queued_write_bytes, expected.size());
    for (const auto& connection : connections)
    {
        EXPECT_TRUE (connection->handler.errors.empty());
        EXPECT_EQ (connection->transport->queued_bytes(), expected.size()) << "each still owes its peer all of it";
    }

    deliver (expected.size());
    for (const auto& connection : connections)
        EXPECT_EQ (connection->received, expected);
    EXPECT_EQ (usage->queued_write_bytes, 0u);
}

TEST_F (link_usage, a_connection_that_is_owed_more_than_its_own_cap_is_closed_though_the_piece_is_shared)
{
    ::Stream_capture log;
    networking::link_limits limits;
    // One piece of 200,000 fits; the second makes 400,000 and goes over, on each connection by
    // itself.
    limits.max_queued_write_bytes = 300'000;
    open (3, limits);
    send_to_all (std::make_shared<const std::string> (200'000, 'a'));
    send_to_all (std::make_shared<const std::string> (200'000, 'b'));
    for (const auto& connection : connections)
    {
        ASSERT_EQ (connection->handler.errors.size(), 1u);
        EXPECT_EQ (connection->handler.errors[0], make_error_code (link_error::write_queue_full));
        EXPECT_FALSE (connection->transport->isOpen());
    }
    // All from one address at once: its first line is written, the others left out for a second.
    EXPECT_EQ (log.count_containing ("does not read"), 1u) << log.text();

    // What was on its way is given back once its write ends.
    deliver (200'000);
    EXPECT_EQ (usage->queued_write_bytes, 0u);
}
} // namespace vintrel::networking::testing
