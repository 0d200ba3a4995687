#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <thrift/TConfiguration.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TVirtualTransport.h>

namespace zk::orvane::model
{
// Bounds for decoding bytes that come from files and peers. No struct of the model
// carries strings or lists near these sizes; anything larger is an attack or garbage.
inline constexpr int32_t max_wire_string_bytes = 1 << 20;
inline constexpr int32_t max_wire_container_entries = 1 << 20;

// Reads from caller-owned bytes without copying and, unlike TMemoryBuffer, keeps
// the transport's remaining-size bookkeeping exact: Thrift checks list and map
// counts against it before allocating, so a count larger than what is left
// fails instead of reserving memory for it.
class Checked_memory_transport : public apache::thrift::transport::TVirtualTransport<Checked_memory_transport>
{
public:
    Checked_memory_transport (const uint8_t* data, std::size_t size);

    bool isOpen() const override { return true; }
    bool peek() override { return position < size; }
    uint32_t read (uint8_t* buffer, uint32_t length);
    void write (const uint8_t*, uint32_t);

    // Reads other bytes from their start, bounded as a new transport over them would be.
    void reset (const uint8_t* data, std::size_t size);

    std::size_t bytes_consumed() const { return position; }

private:
    const uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

// Thrift counts an empty struct, and the element types 0 and 1, as zero bytes when it
// checks a list count against the bytes left, so any count of them passes and the
// reader then reserves room for all of them. Every element needs at least one byte
// (a struct its field stop), and saying so makes the check bite.
template <typename Transport>
class Checked_binary_protocol : public apache::thrift::protocol::TBinaryProtocolT<Transport>
{
public:
    explicit Checked_binary_protocol (std::shared_ptr<Transport> transport)
        : apache::thrift::protocol::TBinaryProtocolT<Transport> (
              std::move (transport), max_wire_string_bytes, max_wire_container_entries, false, true)
    {
    }

    int getMinSerializedSize (apache::thrift::protocol::TType type) override
    {
        return std::max (1, apache::thrift::protocol::TBinaryProtocolT<Transport>::getMinSerializedSize (type));
    }
};

using Reading_protocol = Checked_binary_protocol<Checked_memory_transport>;

// A binary protocol over bytes that the caller keeps alive for the protocol's lifetime.
std::shared_ptr<Reading_protocol> make_reading_protocol (const uint8_t* data, std::size_t size);

// Decodes one input after another with the same protocol: a link reads thousands of small
// frames a second, and a new protocol for each costs more than decoding it. The protocol
// given out last is reused only once nobody holds it any more.
class Reusable_reading_protocol
{
public:
    std::shared_ptr<Reading_protocol> over (const uint8_t* data, std::size_t size);

private:
    std::shared_ptr<Checked_memory_transport> transport;
    std::shared_ptr<Reading_protocol> protocol;
};

// The binary protocol with the decoding limits above, over any transport (framed links included).
std::shared_ptr<apache::thrift::protocol::TProtocol>
make_binary_protocol (std::shared_ptr<apache::thrift::transport::TTransport> transport);
} // namespace zk::orvane::model
