/*
 * Looks beneath the framing layer of a plug-in's protocol once, at construction, so that
 * ready-made frames can later go straight to the connection. Sending prefers the shared write of
 * an asio transport, falls back to a plain write and flush, and does nothing when the protocol was
 * not framed.
 */
#include "Session.h"

#include <exception>

#include <thrift/transport/TBufferTransports.h>

namespace networking
{
namespace
{
    std::string origin_of (const std::shared_ptr<apache::thrift::protocol::TProtocol>& protocol)
    {
        try
        {
            return protocol->getTransport()->getOrigin();
        }
        catch (const std::exception&)
        {
            return "unknown peer";
        }
    }
} // namespace

Session::Session (std::shared_ptr<apache::thrift::protocol::TProtocol> protocol)
    : client (protocol), peer (origin_of (protocol))
{
    if (auto framed = std::dynamic_pointer_cast<apache::thrift::transport::TFramedTransport> (protocol->getTransport()))
    {
        raw = framed->getUnderlyingTransport();
        asio = std::dynamic_pointer_cast<vintrel::networking::thrift_asio_transport> (raw);
    }
}

void Session::send_frame (const std::shared_ptr<const std::string>& frame)
{
    if (asio != nullptr)
    {
        asio->write_shared (frame);
        return;
    }
    if (raw == nullptr)
        return;
    // The frame already carries its length prefix; going through the framed transport would put a
    // second one in front.
    raw->write (reinterpret_cast<const uint8_t*> (frame->data()), static_cast<uint32_t> (frame->size()));
    raw->flush();
}
} // namespace networking
