#include "PluginLinkServer.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <sched.h>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <networking/thrift_asio_server.h>

namespace networking
{
using boost::asio::ip::tcp;
using link_server = vintrel::networking::thrift_asio_server<OrvaneRendererHandler, false>;

PluginLinkServer::PluginLinkServer (std::shared_ptr<OrvaneRendererHandler> handler_,
                                    Settings settings_,
                                    Failure_notifier notify_)
    : settings (std::move (settings_)), notify (std::move (notify_)), handler (std::move (handler_)),
      processor (handler), work (boost::asio::make_work_guard (io_context)),
      announcer (io_context, settings.service_name, settings.port, settings.announce_group, settings.announce_port)
{
}

PluginLinkServer::~PluginLinkServer()
{
    // Sessions hold sockets of this io_context: they must go before it does.
    shutdown_link();
    link_usage->next_poll_reads.clear();
    handler->forget_all_sessions();
}

bool PluginLinkServer::restart_listener()
{
    close_listener();
    close_connections();
    settle();

    auto next = std::make_shared<tcp::acceptor> (io_context);
    const char* step = "open";
    try
    {
        const tcp::endpoint endpoint (boost::asio::ip::make_address_v4 (settings.bind_address), settings.port);
        next->open (tcp::v4());
        step = "set_option";
        next->set_option (tcp::acceptor::reuse_address (true));
        step = "bind";
        next->bind (endpoint);
        step = "listen";
        next->listen (128);
    }
    catch (const boost::system::system_error& e)
    {
        const auto reason = e.code().message();
        std::clog << "Plug-in link: " << step << " on " << settings.bind_address << ":" << settings.port
                  << " failed: " << reason << std::endl;
        if (notify)
            notify ("Plug-ins cannot connect: the renderer could not listen on port " + std::to_string (settings.port) +
                    " (" + step + ": " + reason +
                    "). Is another renderer running? It tries again at the next audio device start.");
        boost::system::error_code ignored;
        next->close (ignored);
        acceptor = nullptr;
        return false;
    }

    link_usage = std::make_shared<vintrel::networking::link_usage>();
    link_usage->reads_wait_for_poll = true;
    link_server::start_accept (io_context, next, processor, handler, settings.limits, link_usage);
    acceptor = std::move (next);
    return true;
}

void PluginLinkServer::shutdown_link()
{
    close_listener();
    close_connections();
    settle();
    acceptor = nullptr;
}

void PluginLinkServer::poll()
{
    // With steady traffic there is always a ready completion: an unbounded poll would keep
    // the message thread until the plug-ins stop sending. Each connection has at most one
    // read ready at a time and completions run in order, so connections take turns.
    try
    {
        post_waiting_reads();
        boost::system::error_code error;
        const auto until = std::chrono::steady_clock::now() + settings.limits.poll_budget;
        while (io_context.poll_one (error) > 0 && std::chrono::steady_clock::now() < until)
        {
        }
        if (error)
            std::clog << error.message() << std::endl;
    }
    catch (const std::exception& e)
    {
        // One bad completion must not stop the timer that drives the whole link.
        std::clog << "Plug-in link: " << e.what() << std::endl;
    }
}

// The reads the connections left for this poll (see link_usage) take their turn with the
// other ready work, together: one completion for all of them rather than one each. What
// they leave for later (more frames of a full read, writes) comes after the whole turn.
void PluginLinkServer::post_waiting_reads()
{
    if (link_usage->next_poll_reads.empty())
        return;
    auto reads = std::move (link_usage->next_poll_reads);
    // Its room goes back for the next poll's reads.
    link_usage->next_poll_reads = std::move (spare_reads);
    link_usage->next_poll_reads.clear();
    boost::asio::post (io_context,
                       [this, reads = std::move (reads)]() mutable
                       {
                           for (const auto& read : reads)
                               read();
                           reads.clear();
                           spare_reads = std::move (reads);
                       });
}

// The cancelled operations of a restart or shutdown must all complete before the
// context stops; there are only as many as there were connections. Connections waiting
// for the next poll go too: their sockets are closed.
void PluginLinkServer::poll_all_ready()
{
    try
    {
        post_waiting_reads();
        boost::system::error_code error;
        io_context.poll (error);
        if (error)
            std::clog << error.message() << std::endl;
    }
    catch (const std::exception& e)
    {
        std::clog << "Plug-in link: " << e.what() << std::endl;
    }
}

bool PluginLinkServer::is_listening() const
{
    return acceptor != nullptr && acceptor->is_open();
}

int PluginLinkServer::listener_descriptor() const
{
    return is_listening() ? static_cast<int> (acceptor->native_handle()) : -1;
}

unsigned short PluginLinkServer::listening_port() const
{
    boost::system::error_code error;
    if (!is_listening())
        return 0;
    const auto endpoint = acceptor->local_endpoint (error);
    return error ? 0 : endpoint.port();
}

void PluginLinkServer::close_listener()
{
    if (acceptor == nullptr)
        return;
    boost::system::error_code error;
    acceptor->cancel (error);
    if (error)
        std::clog << error.message() << std::endl;
    acceptor->close (error);
    if (error)
        std::clog << error.message() << std::endl;
}

bool PluginLinkServer::has_sessions() const
{
    return std::any_of (handler->sessions.begin(),
                        handler->sessions.end(),
                        [] (const auto& entry) { return entry.second->over_socket(); });
}

void PluginLinkServer::close_connections()
{
    // Closing only cancels: the sessions go when the cancelled reads complete in settle().
    // Sessions of the renderer's own process have no read to cancel: they go here.
    std::vector<OrvaneRendererHandler::protocol_ptr> without_socket;
    for (const auto& [protocol, session] : handler->sessions)
    {
        if (!session->over_socket())
        {
            without_socket.push_back (protocol);
            continue;
        }
        try
        {
            protocol->getTransport()->close();
        }
        catch (const std::exception& e)
        {
            std::clog << "Plug-in link: " << e.what() << std::endl;
        }
    }
    for (const auto& protocol : without_socket)
        handler->on_client_disconnected (protocol, boost::asio::error::operation_aborted);
}

void PluginLinkServer::settle()
{
    poll_all_ready();
    io_context.stop();
    while (!io_context.stopped())
        sched_yield();
    io_context.restart();
}
} // namespace networking
