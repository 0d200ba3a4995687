/*
 * Checks what service_announcer sends and when, by pointing it at a UDP socket on loopback that
 * the fixture owns. Nothing here runs io in the background, so receive polls io and the socket in
 * turn on the test's own thread. The other tests cover an announcer destroyed with its work still
 * pending and a group that does not parse.
 */
#include <chrono>
#include <string>

#include <unistd.h>

#include <boost/asio/ip/udp.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>
#include <networking/service_announcer.h>

#include "common/Log_capture.h"

namespace vintrel::networking
{
namespace
{
    using boost::asio::ip::udp;

    std::string host_name()
    {
        // Zero-filled and passed one byte short, so the name ends in NUL even when gethostname
        // cuts it off.
        char name[1024]{};
        ::gethostname (name, sizeof (name) - 1);
        return name;
    }

    // Announcements to a loopback socket of the test instead of the multicast group.
    class AnnouncerTest : public ::testing::Test
    {
    protected:
        std::string receive()
        {
            std::string text;
            // A blocking receive would stop the loop from polling io, and the announcement it
            // waits for might never leave.
            receiver.non_blocking (true);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (std::chrono::steady_clock::now() < give_up)
            {
                io.poll();
                char buffer[2048];
                boost::system::error_code error;
                const auto size = receiver.receive (boost::asio::buffer (buffer), 0, error);
                if (!error)
                    return std::string (buffer, size);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            return "(nothing received)";
        }

        boost::asio::io_context io;
        // Port 0 takes any free port; the tests read the one chosen from local_endpoint.
        udp::socket receiver{io, udp::endpoint (boost::asio::ip::make_address_v4 ("127.0.0.1"), 0)};
    };
} // namespace

TEST_F (AnnouncerTest, the_datagram_names_service_host_and_port)
{
    service_announcer announcer (io, "OrvaneRenderer", 1528, "127.0.0.1", receiver.local_endpoint().port());
    EXPECT_EQ (receive(), "OrvaneRenderer:" + host_name() + ":1528");
    EXPECT_EQ (announcer.message(), "OrvaneRenderer:" + host_name() + ":1528");
}

TEST_F (AnnouncerTest, announces_again_after_each_interval)
{
    service_announcer announcer (
        io, "S", 7, "127.0.0.1", receiver.local_endpoint().port(), std::chrono::milliseconds (20));
    // A single announcement would satisfy the first pass only; the other two need the 20 ms
    // schedule to go on.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (receive(), "S:" + host_name() + ":7");
}

TEST_F (AnnouncerTest, pending_work_outliving_the_announcer_does_nothing)
{
    Stream_capture errors (std::cerr);
    {
        service_announcer announcer (
            io, "S", 7, "127.0.0.1", receiver.local_endpoint().port(), std::chrono::milliseconds (10));
    }
    // Ten intervals: a schedule that outlived its announcer would keep sending.
    std::size_t datagrams = 0;
    receiver.non_blocking (true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (100);
    while (std::chrono::steady_clock::now() < until)
    {
        io.run_for (std::chrono::milliseconds (5));
        // run_for leaves io stopped once it runs out of work, and without the restart later passes
        // would run nothing.
        io.restart();
        char buffer[2048];
        boost::system::error_code error;
        // The comma yields !error, so this takes every waiting datagram and ends at the first
        // error, would_block included.
        while (receiver.receive (boost::asio::buffer (buffer), 0, error), !error)
            ++datagrams;
    }
    // The first announcement may have left while the announcer was being built.
    EXPECT_LE (datagrams, 1u);
    EXPECT_EQ (errors.text(), "");
}

TEST_F (AnnouncerTest, an_unparsable_group_is_refused)
{
    EXPECT_THROW (service_announcer (io, "S", 7, "not an address", 30001), boost::system::system_error);
}
} // namespace vintrel::networking
