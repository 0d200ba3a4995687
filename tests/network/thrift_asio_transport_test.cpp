#include <memory>
#include <string>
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

TEST_F (TransportTest, WritesMadeDuringAWriteFollowTogetherInOrder)
{
    auto transport = make();
    write (*transport, "first");
    EXPECT_EQ (transport->queued_bytes(), 5u) << "one write in flight";
    write (*transport, "second");
    write (*transport, "third");
    EXPECT_EQ (transport->queued_bytes(), 16u);
    settle (*transport);
    EXPECT_EQ (read_peer (16), "firstsecondthird");
    EXPECT_TRUE (handler.errors.empty());
}

TEST_F (TransportTest, AZeroLengthWriteIsHarmless)
{
    auto transport = make();
    write (*transport, "");
    io.poll();
    write (*transport, "x");
    settle (*transport);
    EXPECT_EQ (read_peer (1), "x");
    EXPECT_TRUE (handler.errors.empty());
}

TEST_F (TransportTest, CloseOfAClosedSocketStillReportsTheDisconnect)
{
    auto transport = make();
    socket->close();
    transport->close();
    EXPECT_EQ (handler.disconnected, 1);
    EXPECT_TRUE (handler.errors.empty());
    EXPECT_FALSE (transport->isOpen());
}

TEST_F (TransportTest, CloseWhileReceivingReportsTheCancellation)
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
    EXPECT_EQ (handler.disconnected, 2);
}

TEST_F (TransportTest, ReadReturnsBufferedBytesAndPeekSeesThem)
{
    auto transport = make();
    transport->open();
    EXPECT_FALSE (transport->peek());
    boost::asio::write (peer, boost::asio::buffer (std::string ("abcdef")));

    uint8_t first[4]{};
    EXPECT_EQ (transport->read (first, 4), 4u);
    EXPECT_EQ (std::string (first, first + 4), "abcd");
    EXPECT_TRUE (transport->peek());
    uint8_t rest[2]{};
    EXPECT_EQ (transport->read (rest, 2), 2u);
    EXPECT_EQ (std::string (rest, rest + 2), "ef");
    transport->close();
}

TEST_F (TransportTest, AWriteFailureReportsOnceAndDropsTheQueue)
{
    auto transport = make();
    peer.close();
    // The first write may still be taken by the kernel; the reset makes a later one fail.
    for (int i = 0; i < 100 && handler.errors.empty(); ++i)
    {
        write (*transport, std::string (1000, 'x'));
        io.restart();
        io.run_for (std::chrono::milliseconds (5));
    }
    ASSERT_EQ (handler.errors.size(), 1u);
    EXPECT_EQ (handler.disconnected, 1);
    EXPECT_EQ (transport->queued_bytes(), 0u);
    EXPECT_FALSE (transport->isOpen());
}

TEST_F (TransportTest, WritesBeyondTheCapCloseTheConnectionWithOneLogLine)
{
    ::Stream_capture log;
    auto transport = make (100);
    write (*transport, std::string (60, 'a'));
    write (*transport, std::string (60, 'b'));
    ASSERT_EQ (handler.errors.size(), 1u);
    EXPECT_EQ (handler.errors[0], make_error_code (link_error::write_queue_full));
    EXPECT_FALSE (transport->isOpen());
    EXPECT_EQ (log.count_containing ("does not read"), 1u);
    EXPECT_EQ (log.count_containing ("127.0.0.1:" + std::to_string (peer.local_endpoint().port())), 1u);
}

TEST_F (TransportTest, OriginIsThePeersAddressAndPort)
{
    auto transport = make();
    EXPECT_EQ (transport->getOrigin(), "127.0.0.1:" + std::to_string (peer.local_endpoint().port()));
    socket->close();
    EXPECT_THROW (transport->getOrigin(), boost::system::system_error);
}
} // namespace vintrel::networking
