// libFuzzer target for what a plug-in can send, through the whole read path: three
// loopback connections to a listening link, the accept loop, the frame reader (lengths,
// bodies arriving in pieces, caps), dispatch to the renderer handler and the writes back
// through the transport. The input is a sequence of records: one byte choosing the
// sending connection, then a frame as it would arrive on the socket (4-byte big-endian
// length, body); a record cut short is sent as far as it goes. Then every connection
// closes, and the link must have let go of every session, slot and byte.
//
// One listener serves every input, and no connection leaves a socket in TIME_WAIT: a
// client ends its connection with a reset once its bytes have left (after its end of
// stream where the link still reads), which also answers a close by the link. Millions of
// inputs then cost no ports, whatever the system's reuse of waiting ones.
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/endian/conversion.hpp>
#include <gen-cpp/OrvaneRenderer.h>
#include <networking/thrift_asio_server.h>

#include "Network/OrvaneRendererHandler.h"
#include "Source_table_host.h"

namespace
{
using boost::asio::ip::tcp;
using networking::OrvaneRendererHandler;
using networking::testing::Source_table_host;
using link_server = vintrel::networking::thrift_asio_server<OrvaneRendererHandler, false>;

class Harness
{
public:
    static constexpr std::size_t peers = 3;

    Harness()
    {
        acceptor->open (tcp::v4());
        acceptor->bind ({boost::asio::ip::make_address_v4 ("127.0.0.1"), 0});
        acceptor->listen (16);
        link_server::start_accept (io, acceptor, processor, host, limits, usage);
    }

    // Three new connections for the next input. A connect that fails (the system short of
    // ports or descriptors for a moment) is tried again; only one that keeps failing ends
    // the run, saying why, as it is no finding in the link.
    void connect()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons (acceptor->local_endpoint().port());
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        for (auto& fd : clients)
        {
            while (true)
            {
                fd = ::socket (AF_INET, SOCK_STREAM, 0);
                if (fd >= 0 && ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
                {
                    // Each record leaves at once instead of waiting for the link's delayed ACK.
                    const int on = 1;
                    ::setsockopt (fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof (on));
                    break;
                }
                const int error = errno;
                if (fd >= 0)
                    ::close (fd);
                fd = -1;
                if (std::chrono::steady_clock::now() > give_up)
                {
                    std::cerr << "link_frame_fuzzer: cannot connect to its own listener: " << std::strerror (error)
                              << std::endl;
                    std::_Exit (2);
                }
                io.poll();
                ::usleep (1000);
            }
        }
        poll_until ([this] { return host->session_count() == peers; });
    }

    // Sends bytes on one connection, letting the link read whenever the socket is full.
    void send (std::size_t peer, const uint8_t* data, std::size_t size)
    {
        std::size_t sent = 0;
        while (sent < size && clients[peer] >= 0)
        {
            const auto count = ::send (clients[peer], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (count > 0)
                sent += static_cast<std::size_t> (count);
            else if (errno == EAGAIN || errno == EWOULDBLOCK)
                io.poll();
            else
                return; // the link closed this connection
            drain (peer);
        }
        io.poll();
    }

    // Every connection ends; the link must forget all of them and everything they held.
    // Once every byte has left (or the link has closed the connection itself), a connection
    // it still reads gets the end of the stream, then a reset, so that neither end waits in
    // TIME_WAIT: the link reads what came first, the end of the stream included.
    void finish()
    {
        poll_until ([this] { return delivered(); });
        for (auto& fd : clients)
        {
            if (state (fd) == TCP_ESTABLISHED)
                ::shutdown (fd, SHUT_WR);
            const linger abortive{1, 0};
            ::setsockopt (fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof (abortive));
            ::close (fd);
            fd = -1;
        }
        poll_until ([this] { return host->session_count() == 0; });
        io.poll();

        if (usage->addresses.sessions ("127.0.0.1") != 0)
            std::abort();
        if (host->current_session != nullptr || usage->partial_frame_bytes != 0)
            std::abort();
        for (const auto& source : host->sources)
            if (source.name.size() != OrvaneRendererHandler::name_capacity || source.channel != -1)
                std::abort();
    }

    vintrel::networking::link_limits limits;

private:
    static int state (int fd)
    {
        tcp_info info{};
        socklen_t size = sizeof (info);
        return ::getsockopt (fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 ? info.tcpi_state : -1;
    }

    // Whether every connection the link has not closed has sent all its bytes: over loopback
    // a byte sent is in the link's socket, and a reset sent after it arrives after it.
    bool delivered() const
    {
        for (const auto fd : clients)
        {
            int unsent = 0;
            if (state (fd) == TCP_ESTABLISHED && ::ioctl (fd, SIOCOUTQNSD, &unsent) == 0 && unsent > 0)
                return false;
        }
        return true;
    }

    template <typename Done> void poll_until (Done done)
    {
        // A time, not a count of rounds: how fast rounds go depends on the machine's load.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > give_up)
                std::abort(); // the link stopped making progress
            io.poll();
            drain_all();
        }
    }

    // What the link writes back is read and dropped, so its writes complete.
    void drain (std::size_t peer)
    {
        uint8_t sink[65536];
        while (::recv (clients[peer], sink, sizeof (sink), MSG_DONTWAIT) > 0)
        {
        }
    }

    void drain_all()
    {
        for (std::size_t peer = 0; peer < peers; ++peer)
            if (clients[peer] >= 0)
                drain (peer);
    }

    boost::asio::io_context io;
    std::shared_ptr<tcp::acceptor> acceptor = std::make_shared<tcp::acceptor> (io);
    std::shared_ptr<Source_table_host> host = std::make_shared<Source_table_host> (64);
    zk::orvane::model::OrvaneRendererProcessor processor{host};
    std::shared_ptr<vintrel::networking::link_usage> usage = std::make_shared<vintrel::networking::link_usage>();
    std::array<int, peers> clients{-1, -1, -1};
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Each refused frame logs a line; the fuzzer's own output is what matters here.
    static std::ostringstream discarded;
    std::clog.rdbuf (discarded.rdbuf());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    static Harness& harness = *new Harness;
    harness.connect();
    std::size_t position = 0;
    while (size - position >= 5)
    {
        const std::size_t peer = data[position] % Harness::peers;
        const auto length = boost::endian::load_big_u32 (data + position + 1);
        position += 1;
        // A refused length ends that connection: the rest of the input goes to the others.
        const bool refused = length == 0 || length > harness.limits.max_frame_bytes;
        const auto record = std::min<std::size_t> (size - position, std::size_t (4) + (refused ? 0 : length));
        harness.send (peer, data + position, record);
        position += record;
    }
    harness.finish();
    return 0;
}
