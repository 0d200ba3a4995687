#pragma once

#include <string>

namespace zk::network
{
// The owner of a loop-back plug-in client: told when the client connects, loses its
// connection, and of every error. Called on the message thread.
class OrvanePluginHandlerBase
{
public:
    virtual void on_connected() = 0;
    virtual void on_disconnected() = 0;
    virtual void post_error (const std::string& message) = 0;
    virtual ~OrvanePluginHandlerBase() = default;
};
} // namespace zk::network
