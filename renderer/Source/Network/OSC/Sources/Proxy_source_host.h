#pragma once

#include <vector>

#include <gen-cpp/orvane_types.h>

#include "Network/OSC/Proxy/Proxy_link.h"

// What the OSC proxy sources need of the renderer they run in.
class Proxy_source_host
{
public:
    struct Channel_position
    {
        int channel = 0;
        zk::orvane::model::Position position;
    };

    virtual ~Proxy_source_host() = default;

    // The port the renderer's plug-in link listens on, asked at every connect attempt
    // (0 while it is closed), so proxies follow a link that moved.
    virtual int link_port() const = 0;

    // The audio device's input channels (0 without a device): a proxy can claim no channel
    // beyond them.
    virtual int input_channel_count() const = 0;

    // How a proxy reaches the link; none: over TCP to link_port().
    virtual Proxy_link_factory proxy_links() { return nullptr; }

    // Moves each live source whose channel is listed, as a drag by pointer 64 + channel
    // that its owner is told about; a source a pointer is dragging keeps its position.
    // Message thread.
    virtual void drag_sources_to (const std::vector<Channel_position>& positions) = 0;
};
