#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include <gen-cpp/OrvanePlugin.h>
#include <networking/thrift_asio_transport.h>
#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TTransport.h>

namespace networking
{
// One connected plug-in.
class Session
{
public:
    explicit Session (std::shared_ptr<apache::thrift::protocol::TProtocol> protocol);

    // Sends a whole frame (length prefix included) that other plug-ins receive alike; the
    // bytes are shared, not copied, where the connection allows it.
    void send_frame (const std::shared_ptr<const std::string>& frame);
    // Whether send_frame reaches the plug-in; otherwise its calls go through client.
    bool takes_frames() const { return raw != nullptr; }
    // Whether the plug-in is connected over a socket of the link (not a session of the
    // renderer's own process).
    bool over_socket() const { return asio != nullptr; }

    // The source slot (input channel) the plug-in holds; -1 when it holds none.
    int source_index = -1;
    // Whether the plug-in receives the other plug-ins' changes and the source list.
    bool subscribed = true;
    // Oneway calls back to the plug-in; they only queue frames.
    zk::orvane::model::OrvanePluginClient client;
    // "address:port" of the plug-in, for log lines.
    std::string peer;

    // Whether no log line told yet that the plug-in's claim of channel was refused as the
    // device has no such input; refusal_told records that one did.
    bool first_refusal_of (int channel) const { return told_refusals.count (channel) == 0; }
    void refusal_told (int channel) { told_refusals.insert (channel); }

private:
    std::set<int> told_refusals;
    // Below the framing layer of the client's protocol: where whole frames go.
    std::shared_ptr<apache::thrift::transport::TTransport> raw;
    std::shared_ptr<vintrel::networking::thrift_asio_transport> asio;
};
} // namespace networking
