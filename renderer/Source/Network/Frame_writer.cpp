#include "Frame_writer.h"

#include <array>
#include <cstdint>

#include <boost/endian/conversion.hpp>

#include "orvn_model/Wire_protocol.h"

namespace networking
{
namespace
{
    constexpr std::size_t length_bytes = 4;
    // A frame's buffer grows to the largest frame written and keeps that room; a list of
    // every source is far larger than a forward, and kept only up to this size.
    constexpr uint32_t kept_buffer_bytes = 64 * 1024;
    constexpr uint32_t initial_buffer_bytes = 1024;
} // namespace

Frame_writer::Frame_writer()
    : sink (std::make_shared<apache::thrift::transport::TMemoryBuffer> (initial_buffer_bytes)),
      protocol (zk::orvane::model::make_binary_protocol (sink))
{
}

void Frame_writer::begin (const std::string& method)
{
    if (sink->getBufferSize() > kept_buffer_bytes)
        sink->resetBuffer (initial_buffer_bytes);
    else
        sink->resetBuffer();
    // Room for the length, written once the body's size is known.
    const std::array<uint8_t, length_bytes> length{};
    sink->write (length.data(), length_bytes);
    protocol->writeMessageBegin (method, apache::thrift::protocol::T_ONEWAY, 0);
}

std::shared_ptr<const std::string> Frame_writer::finish()
{
    protocol->writeMessageEnd();
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    sink->getBuffer (&bytes, &size);
    boost::endian::store_big_u32 (bytes, static_cast<uint32_t> (size - length_bytes));
    return std::make_shared<const std::string> (reinterpret_cast<const char*> (bytes), size);
}
} // namespace networking
