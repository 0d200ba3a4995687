/*
 * Passes each Proxy_link call on to one NetworkClientThread, held by shared pointer, and in
 * run_received plays the callbacks queued there against the caller's handler, on the caller's
 * thread.
 */
#include "Network/OSC/Proxy/Tcp_proxy_link.h"

Tcp_proxy_link::Tcp_proxy_link (zk::network::OrvanePluginHandlerBase& owner,
                                const std::string& host,
                                zk::network::NetworkClientThread::Port_provider port)
    : client_thread (std::make_shared<zk::network::NetworkClientThread> (&owner, host, std::move (port)))
{
}

void Tcp_proxy_link::apply_source_diff (const zk::orvane::model::SourceDiff& diff)
{
    client_thread->apply_source_diff (diff);
}

void Tcp_proxy_link::set_source_subscribe_to_scene_updates (bool subscribe)
{
    client_thread->set_source_subscribe_to_scene_updates (subscribe);
}

void Tcp_proxy_link::reconnect (const std::string& new_host)
{
    client_thread->reconnect (new_host);
}

bool Tcp_proxy_link::is_connected() const
{
    return client_thread->is_connected();
}

void Tcp_proxy_link::run_received (zk::orvane::model::OrvanePluginIf& handler)
{
    zk::network::Plugin_callback callback;
    // Drains until a dequeue fails, so callbacks queued meanwhile run in this same call; an empty
    // queue returns at once.
    while (client_thread->callbacks().try_dequeue (callback))
        callback (&handler);
}
