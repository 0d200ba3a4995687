#pragma once

#include <memory>
#include <string>

#include <gen-cpp/OrvanePlugin.h>
#include <thrift/protocol/TProtocol.h>

namespace networking
{
// One connected plug-in.
class Session
{
public:
    explicit Session (std::shared_ptr<apache::thrift::protocol::TProtocol> protocol);

    // The source slot (input channel) the plug-in holds; -1 when it holds none.
    int source_index = -1;
    // Whether the plug-in receives the other plug-ins' changes and the source list.
    bool subscribed = true;
    // Oneway calls back to the plug-in; they only queue frames.
    zk::orvane::model::OrvanePluginClient client;
    // "address:port" of the plug-in, for log lines.
    std::string peer;
};
} // namespace networking
