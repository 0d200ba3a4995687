#pragma once

#include <juce_core/juce_core.h>

namespace orvn_test
{
// Binds a test's datagram socket on loopback. JUCE makes every socket reusable, and Linux may
// give two reusable sockets the same ephemeral port: a test run beside another would then
// take a share of the other's datagrams. With reuse off the port is this socket's alone.
inline bool bind_loopback (juce::DatagramSocket& socket, int port = 0, const char* address = "127.0.0.1")
{
    socket.setEnablePortReuse (false);
    return socket.bindToPort (port, address);
}
} // namespace orvn_test
