// Runs only inside a private network namespace (see CMakeLists.txt): it uses the renderer's
// real OSC port.
#include <gtest/gtest.h>

#include "orvn_osc/OSCPacketDecoder.h"
#include "orvn_osc_client/ORVNOSCClient.h"

namespace
{
TEST (ORVNOSCClient, commands_go_to_the_renderers_port_whatever_port_connect_is_given)
{
    juce::DatagramSocket renderer;
    // Bound before the client sends, because a datagram to a port nobody holds is lost.
    ASSERT_TRUE (renderer.bindToPort (1528, "127.0.0.1"));
    orvn::ORVNOSCClient client;
    // Port 9000 differs from the bound 1528, so a packet arriving here shows that the argument was
    // not used.
    client.connect ("127.0.0.1", 9000);
    client.setMasterMuted (true);

    ASSERT_EQ (renderer.waitUntilReady (true, 2000), 1);
    char buffer[256];
    juce::String sender_ip;
    int sender_port = 0;
    const auto size = renderer.read (buffer, sizeof (buffer), false, sender_ip, sender_port);
    const auto element = orvn::decodeOSCPacket (buffer, size);
    ASSERT_TRUE (element.has_value() && element->isMessage());
    EXPECT_EQ (element->getMessage().getAddressPattern().toString(), "/orvn/master/muted");
    // The packet must leave from the same local port that the client reports.
    EXPECT_EQ (sender_port, client.getLocalPort());
}
} // namespace
