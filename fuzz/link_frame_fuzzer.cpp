// libFuzzer target for what a plug-in can send: the frame reader's length checks and the
// dispatch of each frame to the renderer handler, across three sessions. The input is a
// sequence of records: one byte choosing the sending session, then a frame as it would
// arrive on the socket (4-byte big-endian length, body).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include <boost/endian/conversion.hpp>
#include <gen-cpp/OrvaneRenderer.h>
#include <networking/thrift_asio_server.h>
#include <thrift/transport/TBufferTransports.h>

#include "Network/OrvaneRendererHandler.h"
#include "Source_table_host.h"

namespace
{
using networking::OrvaneRendererHandler;
using networking::testing::Source_table_host;
using link_server = vintrel::networking::thrift_asio_server<OrvaneRendererHandler, false>;

class Harness
{
public:
    static constexpr std::size_t peers = 3;

    Harness()
    {
        for (std::size_t i = 0; i < peers; ++i)
            connect (i);
    }

    void connect (std::size_t peer)
    {
        sinks[peer] = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
        auto framed = std::make_shared<apache::thrift::transport::TFramedTransport> (sinks[peer]);
        connections[peer] = OrvaneRendererHandler::connection_protocol (framed);
        host->on_client_connected (connections[peer]);
    }

    // What the server does when it gives up on a connection: the peer goes, a new one comes.
    void drop (std::size_t peer, const boost::system::error_code& reason)
    {
        host->on_client_disconnected (connections[peer], reason);
        connect (peer);
    }

    void frame (std::size_t peer, const uint8_t* data, std::size_t size)
    {
        // A buffer of the frame's own size, as the server reads it, so over-reads are caught.
        const std::vector<uint8_t> frame (data, data + size);
        if (const auto failure = link_server::process_frame (
                processor, *host, connections[peer], frame.data(), frame.size(), "fuzz peer"))
            drop (peer, failure);
        for (auto& sink : sinks)
            sink->resetBuffer();
    }

    void check_invariants()
    {
        std::array<int, OrvaneRendererHandler::max_sources> holders{};
        for (const auto& [protocol, session] : host->sessions)
        {
            if (session->source_index < 0)
                continue;
            if (session->source_index >= OrvaneRendererHandler::max_sources ||
                ++holders[static_cast<std::size_t> (session->source_index)] > 1 ||
                host->sources[static_cast<std::size_t> (session->source_index)].channel != session->source_index)
                std::abort();
        }
        if (host->current_session != nullptr || host->session_count() != peers)
            std::abort();
        for (const auto& source : host->sources)
            if (source.name.size() != OrvaneRendererHandler::name_capacity)
                std::abort();
    }

    std::shared_ptr<Source_table_host> host = std::make_shared<Source_table_host> (64);
    zk::orvane::model::OrvaneRendererProcessor processor{host};
    vintrel::networking::link_limits limits;

private:
    std::array<std::shared_ptr<apache::thrift::transport::TMemoryBuffer>, peers> sinks;
    std::array<std::shared_ptr<apache::thrift::protocol::TProtocol>, peers> connections;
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
    Harness harness;
    std::size_t position = 0;
    while (size - position >= 5)
    {
        const std::size_t peer = data[position] % Harness::peers;
        const auto length = boost::endian::load_big_u32 (data + position + 1);
        position += 5;
        if (const auto refused = link_server::check_frame_length (length, harness.limits))
        {
            harness.drop (peer, refused);
            continue;
        }
        if (length > size - position)
        {
            harness.drop (peer, boost::asio::error::eof);
            break;
        }
        harness.frame (peer, data + position, length);
        position += length;
        harness.check_invariants();
    }
    return 0;
}
