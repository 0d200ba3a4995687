/*
 * Builds an OSC message by hand and sends it as one UDP datagram to the loopback address. The
 * address comes first, then the type string with its leading comma, then four bytes per argument.
 * The buffer is a member that is cleared and refilled on each send, so its storage is reused.
 */
#include "Raw_osc_sender.h"

#include <bit>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace program_bench
{
namespace
{
    // An OSC string: its bytes, a terminating zero, zeros up to a multiple of four.
    void put_string (std::vector<std::uint8_t>& out, const std::string& text)
    {
        out.insert (out.end(), text.begin(), text.end());
        // The extra 1 guarantees a terminator: 3 characters take 4 bytes, but 4 take 8.
        const auto padded = (text.size() / 4 + 1) * 4;
        out.resize (out.size() + padded - text.size(), 0);
    }

    void put_big_endian (std::vector<std::uint8_t>& out, std::uint32_t word)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back (std::uint8_t (word >> shift));
    }
} // namespace

Raw_osc_sender::Raw_osc_sender (int port_) : socket_fd (::socket (AF_INET, SOCK_DGRAM, 0)), port (port_) {}

Raw_osc_sender::~Raw_osc_sender()
{
    if (socket_fd >= 0)
        ::close (socket_fd);
}

void Raw_osc_sender::send (const std::string& address, const std::string& types, const std::vector<double>& values)
{
    datagram.clear();
    put_string (datagram, address);
    put_string (datagram, "," + types);
    // The type string has already gone in whole, so `values` needs an entry for each type. 'i'
    // truncates towards zero; other types send the float's bit pattern.
    for (std::size_t i = 0; i < types.size() && i < values.size(); ++i)
        put_big_endian (datagram,
                        types[i] == 'i' ? std::uint32_t (std::int32_t (values[i]))
                                        : std::bit_cast<std::uint32_t> (float (values[i])));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons (std::uint16_t (port));
    to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::sendto (socket_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*> (&to), sizeof to);
}
} // namespace program_bench
