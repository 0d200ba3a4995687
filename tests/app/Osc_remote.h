#pragma once

// What a remote sends the program under test, as raw OSC datagrams to its port on loopback,
// and its ping, answered by a pong of the same number.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <juce_core/juce_core.h>

namespace orvn_test
{
constexpr int osc_port = 1528;

// OSC text: NUL-terminated, padded to four bytes.
inline std::string osc_padded (std::string text)
{
    text.push_back ('\0');
    while (text.size() % 4 != 0)
        text.push_back ('\0');
    return text;
}

inline std::string osc_message (const std::string& address, int32_t value)
{
    auto bytes = osc_padded (address) + osc_padded (",i");
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back (static_cast<char> ((static_cast<uint32_t> (value) >> shift) & 0xff));
    return bytes;
}

inline std::string osc_message (const std::string& address, const std::string& value)
{
    return osc_padded (address) + osc_padded (",s") + osc_padded (value);
}

inline std::string osc_message (const std::string& address)
{
    return osc_padded (address) + osc_padded (",");
}

inline void send_datagram (juce::DatagramSocket& socket, const std::string& datagram)
{
    socket.write ("127.0.0.1", osc_port, datagram.data(), static_cast<int> (datagram.size()));
}

// Pings with number n and waits up to limit for the pong of that number; replies to
// earlier pings are passed over. How long it took, when it came.
inline std::optional<std::chrono::microseconds>
ping (juce::DatagramSocket& socket, int32_t n, std::chrono::milliseconds limit)
{
    const auto start = std::chrono::steady_clock::now();
    const auto pong = osc_message ("/orvn/pong", n);
    send_datagram (socket, osc_message ("/orvn/ping", n));
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (start + limit - std::chrono::steady_clock::now());
        if (left.count() <= 0 || socket.waitUntilReady (true, static_cast<int> (left.count())) != 1)
            return std::nullopt;
        char reply[256];
        const auto got = socket.read (reply, sizeof (reply), false);
        if (got == static_cast<int> (pong.size()) && std::memcmp (reply, pong.data(), pong.size()) == 0)
            return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - start);
    }
}
} // namespace orvn_test
