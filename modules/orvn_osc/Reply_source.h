#pragma once

#include <juce_core/juce_core.h>

// A socket bound to every address answers, with a plain send, from the address the kernel
// picks for the route: the interface's first. A peer that asked another of this host's
// addresses (a second fixed or DHCP address on the same interface) then takes the answer
// for a stranger's and drops it. So the reader learns which address each request reached,
// and the answer leaves from that one, as name and time servers do.

// Makes the kernel tell, with each datagram read from `socket`, the local address it
// reached (IPv4 packet info). False when the socket is closed or refuses.
bool report_arrival_address (juce::DatagramSocket& socket) noexcept;

// Sends `size` bytes to ip:port from the local address `from` (dotted IPv4, as the receiver
// reports it); from whatever address the kernel picks when `from` is empty. The bytes sent,
// or -1.
int send_from (juce::DatagramSocket& socket,
               const juce::String& from,
               const juce::String& ip,
               int port,
               const void* data,
               int size) noexcept;
