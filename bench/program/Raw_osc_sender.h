#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace program_bench
{
// Sends OSC messages of int32 and float32 arguments over a plain UDP socket, each datagram
// laid out here byte by byte: the movers share no code with the program's OSC path.
class Raw_osc_sender
{
public:
    explicit Raw_osc_sender (int port);
    ~Raw_osc_sender();
    Raw_osc_sender (const Raw_osc_sender&) = delete;
    Raw_osc_sender& operator= (const Raw_osc_sender&) = delete;

    // One message to `address`: `types` holds 'i' or 'f' per argument, `values` their values.
    void send (const std::string& address, const std::string& types, const std::vector<double>& values);

private:
    int socket_fd = -1;
    int port;
    std::vector<std::uint8_t> datagram;
};
} // namespace program_bench
