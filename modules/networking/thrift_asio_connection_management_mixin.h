#pragma once

#include <cstddef>
#include <map>
#include <memory>

#include <boost/system/error_code.hpp>
#include <thrift/protocol/TProtocol.h>

namespace vintrel::networking
{
// One Session per connection, keyed by the connection's output protocol, and the
// session whose frame is being processed. Session is built from that protocol.
template <typename Session> class thrift_asio_connection_management_mixin
{
public:
    using protocol_ptr = std::shared_ptr<apache::thrift::protocol::TProtocol>;

    virtual void on_client_connected (protocol_ptr protocol)
    {
        if (sessions.find (protocol) == sessions.end())
            sessions.emplace (protocol, std::make_shared<Session> (protocol));
    }

    virtual void on_client_disconnected (const protocol_ptr& protocol, const boost::system::error_code&)
    {
        forget_session (protocol);
    }

    // current_session is set only while a frame of its connection is processed.
    virtual void before_process (protocol_ptr protocol)
    {
        const auto found = sessions.find (protocol);
        current_session = found != sessions.end() ? found->second : nullptr;
    }

    virtual void after_process() { current_session = nullptr; }

    // Drops every session without a notice: for the owner of the connections' context,
    // after it ended them, so that none of them outlives it.
    virtual void forget_all_sessions()
    {
        current_session = nullptr;
        sessions.clear();
    }

    virtual ~thrift_asio_connection_management_mixin() = default;

    std::size_t session_count() const { return sessions.size(); }

protected:
    // Erases the session of protocol; a session that goes is never current afterwards.
    std::shared_ptr<Session> forget_session (const protocol_ptr& protocol)
    {
        const auto found = sessions.find (protocol);
        if (found == sessions.end())
            return nullptr;
        auto session = found->second;
        sessions.erase (found);
        if (current_session == session)
            current_session = nullptr;
        return session;
    }

public:
    std::map<protocol_ptr, std::shared_ptr<Session>> sessions;
    std::shared_ptr<Session> current_session;
};
} // namespace vintrel::networking
