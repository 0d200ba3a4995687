/*
 * Follows the server's UDP port through its life: a second server that finds it taken reports this
 * and stays off, a shutdown frees it, and a reopening takes the same port and buffer size again.
 * The tests drive the fixture's server from its peer and read the outcome from the recording host,
 * the logs and a separate probe socket. Replies come through the message loop, so a test has to
 * run that loop before it checks for an effect or for silence.
 */
#include <algorithm>
#include <fstream>

#include "Server_fixture.h"
#include "common/Log_capture.h"
#include "orvn_osc/Receive_buffer.h"

namespace osc_server_test
{
namespace
{
    bool can_bind (int port)
    {
        juce::DatagramSocket probe;
        // With port reuse on, the probe could share a port that the server still holds, and its
        // answer would prove nothing. The probe closes on return, so asking does not keep the port
        // occupied.
        probe.setEnablePortReuse (false);
        return probe.bindToPort (port, "127.0.0.1");
    }
} // namespace

using ORVNOSCServer_socket = Server_fixture;

TEST_F (ORVNOSCServer_socket, a_second_server_on_the_port_is_reported_and_the_first_keeps_its_traffic)
{
    // Has to exist before the second server, whose constructor already tries the bind and writes
    // the message.
    Stream_capture clog;
    Recording_host second_host;
    Recorded_log second_log;
    ORVNOSCServer second (second_host, second_host, second_log, "127.0.0.1", {"127.0.0.1", port()});
    EXPECT_EQ (second.listening_port(), 0);
    EXPECT_EQ (clog.count_containing ("OSC server: cannot bind UDP 127.0.0.1:" + std::to_string (port())), 1u);
    ASSERT_EQ (second_log.size(), 1u);
    EXPECT_TRUE (juce::String (second_log.lines[0]).contains ("OSC control is off"));
    orvn::testing::pump_until ([&] { return !second_host.alerts.empty(); }, 1000);
    // One alert has arrived by now; the extra 20 ms give a repeated one time to show up in the
    // count.
    orvn::testing::pump_for (20);
    EXPECT_EQ (second_host.alerts.size(), 1u);

    // Every datagram still reaches the first server.
    for (int i = 0; i < 20; ++i)
    {
        peer.send (port(), juce::OSCMessage ("/orvn/master/muted", (juce::int32) (i % 2)));
        ASSERT_TRUE (peer.settle (port())) << i;
    }
    EXPECT_EQ (host.effects.size(), 20u);
    EXPECT_TRUE (second_host.effects.empty());
}

TEST_F (ORVNOSCServer_socket, a_shut_down_server_releases_its_port_and_binds_it_anew)
{
    // A fixed port, as the program's own.
    const auto fixed = port();
    // The old server goes first because it still holds the port that its successor must bind.
    server.reset();
    server = std::make_unique<ORVNOSCServer> (host, host, log, "127.0.0.1", Osc_server_settings{"127.0.0.1", fixed});
    ASSERT_EQ (port(), fixed);

    server->shutdown_socket();
    EXPECT_EQ (server->listening_port(), 0);
    // An open socket would answer this ping with a pong during the 50 ms that the loop runs.
    peer.send (fixed, juce::OSCMessage ("/orvn/ping", (juce::int32)1));
    orvn::testing::pump_for (50);
    EXPECT_FALSE (peer.receive_bytes (0).has_value());
    EXPECT_TRUE (can_bind (fixed));

    ASSERT_TRUE (server->open_socket());
    EXPECT_EQ (server->listening_port(), fixed);
    EXPECT_TRUE (peer.settle (fixed));
    EXPECT_FALSE (can_bind (fixed));
    EXPECT_TRUE (log.take().empty());
}
TEST_F (ORVNOSCServer_socket, its_receive_buffer_is_four_mebibytes_or_the_most_the_kernel_allows)
{
    long long limit = 0;
    // With a limit of 212992 bytes below the requested size, granted becomes 425984.
    std::ifstream ("/proc/sys/net/core/rmem_max") >> limit;
    // Linux reports twice the size it was asked for.
    const long long granted = 2 * std::min<long long> (osc_receive_buffer_bytes, limit);
    EXPECT_GE (server->receive_buffer_bytes(), granted);

    server->shutdown_socket();
    EXPECT_EQ (server->receive_buffer_bytes(), 0);
    ASSERT_TRUE (server->open_socket());
    EXPECT_GE (server->receive_buffer_bytes(), granted);
}
} // namespace osc_server_test
