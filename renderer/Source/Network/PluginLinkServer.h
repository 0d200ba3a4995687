#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gen-cpp/OrvaneRenderer.h>
#include <networking/link_limits.h>
#include <networking/service_announcer.h>

#include "OrvaneRendererHandler.h"

namespace networking
{
// Where the link listens and announces; the defaults are the real ones.
struct LinkSettings
{
    std::string bind_address = "0.0.0.0";
    unsigned short port = 1528;
    std::string service_name = "OrvaneRenderer";
    std::string announce_group = vintrel::networking::service_announcer::default_group;
    unsigned short announce_port = vintrel::networking::service_announcer::default_group_port;
    vintrel::networking::link_limits limits;
};

// The renderer's end of the plug-in link: the Thrift dispatch over the handler, the
// link's own io_context, the listener and the service announcer. Nothing runs the
// io_context on a thread of its own: poll() does the link's work on the calling
// (message) thread.
class PluginLinkServer
{
public:
    using Settings = LinkSettings;

    // Told, with a text for the user, when the listener cannot be set up.
    using Failure_notifier = std::function<void (const std::string& message)>;

    // Starts announcing at once; listening starts with the first restart_listener().
    PluginLinkServer (std::shared_ptr<OrvaneRendererHandler> handler,
                      Settings settings = {},
                      Failure_notifier notify = {});
    ~PluginLinkServer();

    PluginLinkServer (const PluginLinkServer&) = delete;
    PluginLinkServer& operator= (const PluginLinkServer&) = delete;

    // At every audio-device start: ends every plug-in connection and listens anew.
    // False, with one log line and a notice, when the listener cannot be set up; the
    // link then runs without a listener until the next call.
    bool restart_listener();

    // Before a relaunch: ends every plug-in connection and stops listening.
    void shutdown_link();

    // Runs ready completions of the link and the announcer without waiting, for at most
    // the poll budget of the settings' limits; what is left runs at the next poll.
    void poll();

    bool is_listening() const;
    // The listener's descriptor while it listens (readable when a plug-in is waiting to be
    // accepted), -1 otherwise.
    int listener_descriptor() const;
    // Whether any plug-in is connected over a socket (the only ones poll() has work for).
    bool has_sessions() const;
    // The port the listener is bound to (the chosen one when the settings ask for port 0).
    unsigned short listening_port() const;

    boost::asio::io_context& context() { return io_context; }

    // What the current listener's connections hold together.
    const vintrel::networking::link_usage& usage() const { return *link_usage; }

private:
    void close_listener();
    void close_connections();
    void settle();
    void poll_all_ready();
    void post_waiting_reads();

    Settings settings;
    Failure_notifier notify;
    std::shared_ptr<OrvaneRendererHandler> handler;
    zk::orvane::model::OrvaneRendererProcessor processor;
    boost::asio::io_context io_context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor;
    std::shared_ptr<vintrel::networking::link_usage> link_usage = std::make_shared<vintrel::networking::link_usage>();
    vintrel::networking::service_announcer announcer;
    // The room of the reads a poll ran, for the next poll's (see post_waiting_reads).
    std::vector<vintrel::networking::link_usage::poll_read> spare_reads;
};
} // namespace networking
