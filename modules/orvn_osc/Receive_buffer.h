#pragma once

#include <juce_core/juce_core.h>

// Bursts of positions for hundreds of sources arrive faster than one read loop takes them
// at times; the kernel drops what its receive buffer cannot hold.
constexpr int osc_receive_buffer_bytes = 4 << 20;

// Asks for a receive buffer of `bytes`. Best effort: without privileges the kernel caps
// it at net.core.rmem_max, which is still better than its default.
void enlarge_receive_buffer (juce::DatagramSocket& socket, int bytes = osc_receive_buffer_bytes) noexcept;

// The receive buffer the kernel granted (Linux reports twice what it stores data in);
// 0 when the socket is closed.
int receive_buffer_bytes (const juce::DatagramSocket& socket) noexcept;
