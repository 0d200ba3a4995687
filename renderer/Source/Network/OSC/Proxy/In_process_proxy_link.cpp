/*
 * Joins a proxy to the renderer's handler within one process. Calls to the renderer run directly,
 * bracketed as a received frame would be; what the renderer writes back gathers as framed bytes in
 * an In_process_transport until run_received decodes it. A session exists while registered is set
 * and the renderer still lists its protocol. Either side can end it: end_session does so from
 * here, and run_received notices when the renderer has.
 */
#include "Network/OSC/Proxy/In_process_proxy_link.h"

#include <cstdint>
#include <exception>
#include <string>

#include <Network/Frame_dispatch.h>
#include <boost/asio/error.hpp>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TVirtualTransport.h>

// Collects the frames the renderer writes to the session, as a socket would carry them.
class In_process_transport : public apache::thrift::transport::TVirtualTransport<In_process_transport>
{
public:
    bool isOpen() const override { return true; }
    void write (const uint8_t* data, uint32_t size) { bytes.append (reinterpret_cast<const char*> (data), size); }
    // Nothing is read this way, since calls to the renderer do not pass through the transport.
    uint32_t read (uint8_t*, uint32_t) { return 0; }
    const std::string getOrigin() const override { return In_process_proxy_link::origin; }

    std::string bytes;
};

In_process_proxy_link::In_process_proxy_link (networking::OrvaneRendererHandler& renderer_,
                                              zk::network::OrvanePluginHandlerBase& owner_,
                                              const std::string& host_,
                                              Link_open link_open_)
    : renderer (renderer_), owner (owner_), host (host_), link_open (std::move (link_open_))
{
}

In_process_proxy_link::~In_process_proxy_link()
{
    // As a closed connection: the renderer frees the channel and tells the others.
    end_session();
}

void In_process_proxy_link::connect_now()
{
    if (registered || !link_open())
        return;
    received = std::make_shared<In_process_transport>();
    // The link keeps received itself as well, because run_received takes the bytes from beneath
    // the framing layer.
    protocol = networking::OrvaneRendererHandler::connection_protocol (
        std::make_shared<apache::thrift::transport::TFramedTransport> (received));
    renderer.on_client_connected (protocol);
    // Set before the owner is told: its on_connected may call back into this link, and
    // call_renderer drops calls while registered is false.
    registered = true;
    owner.post_error ("Connected to " + host);
    owner.on_connected();
}

// Only ends the session and stores the host; a new session starts with the next connect_now().
void In_process_proxy_link::reconnect (const std::string& new_host)
{
    end_session();
    host = new_host;
}

bool In_process_proxy_link::is_connected() const
{
    // The renderer may drop the session by itself, so the flag alone is not enough.
    return registered && renderer.sessions.contains (protocol);
}

template <typename Call> void In_process_proxy_link::call_renderer (Call call)
{
    if (!is_connected())
        return;
    renderer.before_process (protocol);
    try
    {
        call();
    }
    catch (const std::exception& e)
    {
        // As for a received frame: the call is lost, the session stays.
        owner.post_error (e.what());
    }
    // Outside the try, so before_process is matched even when the call threw a std::exception.
    renderer.after_process();
}

void In_process_proxy_link::apply_source_diff (const zk::orvane::model::SourceDiff& diff)
{
    call_renderer ([&] { renderer.apply_source_diff (diff); });
}

void In_process_proxy_link::set_source_subscribe_to_scene_updates (bool subscribe)
{
    call_renderer ([&] { renderer.set_source_subscribe_to_scene_updates (subscribe); });
}

void In_process_proxy_link::run_received (zk::orvane::model::OrvanePluginIf& handler)
{
    if (registered && !renderer.sessions.contains (protocol))
    {
        // The renderer closed its sessions: told as a lost connection.
        registered = false;
        received = nullptr;
        protocol = nullptr;
        owner.on_disconnected();
        return;
    }
    if (received == nullptr || received->bytes.empty())
        return;

    // The frames are taken first: a call run here may make the renderer write more.
    std::string bytes;
    // Anything written during the loop lands in received and waits for the next run.
    bytes.swap (received->bytes);
    // The empty deleter leaves the handler with its owner when the processor goes.
    zk::orvane::model::OrvanePluginProcessor processor (
        std::shared_ptr<zk::orvane::model::OrvanePluginIf> (&handler, [] (auto*) {}));
    std::size_t at = 0;
    while (bytes.size() - at >= 4)
    {
        const auto* p = reinterpret_cast<const uint8_t*> (bytes.data() + at);
        // Big-endian length: bytes 0, 0, 1, 44 give 300, and at then moves on by 304.
        const std::size_t length =
            (std::size_t (p[0]) << 24) | (std::size_t (p[1]) << 16) | (std::size_t (p[2]) << 8) | std::size_t (p[3]);
        // Written as a subtraction so that a huge length cannot overflow the sum.
        if (bytes.size() - at - 4 < length)
            break;
        try
        {
            zk::network::dispatch_frame (processor, p + 4, length);
        }
        catch (const std::exception& e)
        {
            owner.post_error (e.what());
        }
        at += 4 + length;
    }
}

void In_process_proxy_link::end_session()
{
    // Skipped when the renderer has already dropped the session, so it is not told twice.
    if (registered && renderer.sessions.contains (protocol))
        renderer.on_client_disconnected (protocol, boost::asio::error::operation_aborted);
    registered = false;
    received = nullptr;
    protocol = nullptr;
}
