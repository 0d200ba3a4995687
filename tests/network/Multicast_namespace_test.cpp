// Runs only inside a private network namespace (ctest starts it under "unshare -rn"):
// these cases send to the real multicast group and bind the real port.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>
#include <networking/service_announcer.h>

#include "Link_fixture.h"

namespace networking::testing
{
namespace
{
    using boost::asio::ip::udp;
    using Clock = std::chrono::steady_clock;

    // With the loop-back interface as the only one, nothing sent can leave the machine.
    bool only_loopback_interface()
    {
        auto* interfaces = ::if_nameindex();
        if (interfaces == nullptr)
            return false;
        bool only_loopback = true;
        for (auto* entry = interfaces; entry->if_index != 0; ++entry)
            only_loopback = only_loopback && std::string (entry->if_name) == "lo";
        ::if_freenameindex (interfaces);
        return only_loopback;
    }

    std::string host_name()
    {
        char name[1024]{};
        ::gethostname (name, sizeof (name) - 1);
        return name;
    }

    struct Datagram
    {
        std::string text;
        double arrival_seconds = 0; // kernel time stamp of arrival
    };

    // A member of the discovery group on the loop-back interface.
    class Group_listener
    {
    public:
        Group_listener()
        {
            socket.open (udp::v4());
            socket.set_option (udp::socket::reuse_address (true));
            socket.bind (
                {boost::asio::ip::address_v4::any(), vintrel::networking::service_announcer::default_group_port});
            socket.set_option (boost::asio::ip::multicast::join_group (
                boost::asio::ip::make_address_v4 (vintrel::networking::service_announcer::default_group),
                boost::asio::ip::address_v4::loopback()));
            socket.non_blocking (true);
        }

        // Polls poll() until a datagram arrives or timeout passes.
        bool receive (const std::function<void()>& poll, Datagram& datagram, std::chrono::milliseconds timeout)
        {
            const auto give_up = Clock::now() + timeout;
            while (Clock::now() < give_up)
            {
                poll();
                char buffer[2048];
                boost::system::error_code error;
                const auto size = socket.receive (boost::asio::buffer (buffer), 0, error);
                if (!error)
                {
                    timeval stamp{};
                    ::ioctl (socket.native_handle(), SIOCGSTAMP, &stamp);
                    datagram.text.assign (buffer, size);
                    datagram.arrival_seconds = double (stamp.tv_sec) + double (stamp.tv_usec) * 1e-6;
                    return true;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            return false;
        }

    private:
        boost::asio::io_context context;
        udp::socket socket{context};
    };

    class MulticastTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (!only_loopback_interface())
                GTEST_SKIP() << "sends to the real discovery group: run under unshare -rn";
        }
    };
} // namespace

TEST_F (MulticastTest, announcements_reach_the_group_once_a_second)
{
    boost::asio::io_context io;
    Group_listener listener;
    vintrel::networking::service_announcer announcer (io, "OrvaneRenderer", 1528);
    const auto expected = "OrvaneRenderer:" + host_name() + ":1528";

    std::vector<Datagram> received (3);
    for (auto& datagram : received)
    {
        ASSERT_TRUE (listener.receive ([&] { io.poll(); }, datagram, std::chrono::seconds (3)));
        EXPECT_EQ (datagram.text, expected);
    }
    // The arrival stamps are the kernel's wall clock, the announcer waits on a steady clock: a
    // second between sends may measure a few microseconds less. What matters is that it does not
    // send faster than once a second.
    for (std::size_t i = 1; i < received.size(); ++i)
        EXPECT_GE (received[i].arrival_seconds - received[i - 1].arrival_seconds, 0.9);
}

TEST_F (MulticastTest, announcing_goes_on_while_the_route_is_gone_and_resumes_when_it_comes_back)
{
    boost::asio::io_context io;
    Group_listener listener;
    Stream_capture errors (std::cerr);
    vintrel::networking::service_announcer announcer (io, "OrvaneRenderer", 1528);
    const auto poll = [&] { io.poll(); };

    Datagram datagram;
    ASSERT_TRUE (listener.receive (poll, datagram, std::chrono::seconds (3)));
    ASSERT_EQ (std::system ("ip route del 239.0.0.0/8 dev lo"), 0);

    // Three announcements fail; the error is written once.
    const auto until = Clock::now() + std::chrono::milliseconds (3500);
    while (Clock::now() < until)
    {
        poll();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    const auto failures = errors.count_containing ("unreachable");
    ASSERT_EQ (std::system ("ip route add 239.0.0.0/8 dev lo"), 0);
    EXPECT_EQ (failures, 1u) << errors.text();

    ASSERT_TRUE (listener.receive (poll, datagram, std::chrono::seconds (3)));
    EXPECT_EQ (datagram.text, "OrvaneRenderer:" + host_name() + ":1528");
}

TEST_F (MulticastTest, the_link_listens_and_announces_on_the_real_ports_by_default)
{
    auto host = std::make_shared<Source_table_host>();
    Group_listener listener;
    PluginLinkServer server (host);
    ASSERT_TRUE (server.restart_listener());
    EXPECT_EQ (server.listening_port(), 1528);
    const auto poll = [&] { server.poll(); };

    Datagram datagram;
    ASSERT_TRUE (listener.receive (poll, datagram, std::chrono::seconds (3)));
    EXPECT_EQ (datagram.text, "OrvaneRenderer:" + host_name() + ":1528");

    Plugin_peer plugin (1528);
    plugin.claim (0);
    EXPECT_TRUE (pump_until (poll, [&] { return host->sources[0].channel == 0; }));
}
} // namespace networking::testing
