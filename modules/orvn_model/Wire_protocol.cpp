/*
 * Decodes Thrift binary data from caller-owned bytes under limits that follow the input's size.
 * The transport takes that size as its maximum message size and reports the bytes it hands out, so
 * the protocol's count checks work against what is left. One entry point builds a new pair per
 * input, another rewinds an idle pair, and a third wraps a given transport.
 */
#include "orvn_model/Wire_protocol.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <thrift/transport/TTransportException.h>

namespace zk::orvane::model
{
using apache::thrift::TConfiguration;
using apache::thrift::transport::TTransportException;

namespace
{
    // The message-size bookkeeping is an int: larger inputs are refused up front.
    int checked_size (std::size_t size)
    {
        if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
            throw TTransportException (TTransportException::CORRUPTED_DATA, "Input too large");
        return static_cast<int> (size);
    }

    std::shared_ptr<TConfiguration> configuration_for (std::size_t size)
    {
        auto configuration = std::make_shared<TConfiguration>();
        // Each transport needs a configuration of its own, because reset() changes the limit in
        // place.
        configuration->setMaxMessageSize (checked_size (size));
        return configuration;
    }
} // namespace

Checked_memory_transport::Checked_memory_transport (const uint8_t* data_, std::size_t size_)
    : TVirtualTransport (configuration_for (size_)), data (data_), size (size_)
{
}

uint32_t Checked_memory_transport::read (uint8_t* buffer, uint32_t length)
{
    // A read past the end is cut to what is left, and gives 0 once nothing is.
    const auto available = size - position;
    const auto count = static_cast<uint32_t> (std::min<std::size_t> (length, available));
    if (count > 0)
        std::memcpy (buffer, data + position, count);
    position += count;
    countConsumedMessageBytes (count);
    return count;
}

void Checked_memory_transport::write (const uint8_t*, uint32_t)
{
    throw TTransportException (TTransportException::NOT_OPEN, "Read-only transport");
}

void Checked_memory_transport::reset (const uint8_t* data_, std::size_t size_)
{
    // The limit goes first, since resetConsumedMessageSize() refills the remaining size from it.
    // An oversized input throws here, while the transport still holds its old bytes.
    getConfiguration()->setMaxMessageSize (checked_size (size_));
    resetConsumedMessageSize();
    data = data_;
    size = size_;
    position = 0;
}

std::shared_ptr<Reading_protocol> Reusable_reading_protocol::over (const uint8_t* data, std::size_t size)
{
    // An idle protocol has one owner, this object, and its transport two: this object and the
    // protocol. A further owner may still be reading the earlier bytes, so it keeps that pair and
    // a new one is made.
    if (protocol == nullptr || protocol.use_count() > 1 || transport.use_count() > 2)
    {
        transport = std::make_shared<Checked_memory_transport> (data, size);
        protocol = std::make_shared<Reading_protocol> (transport);
        return protocol;
    }
    transport->reset (data, size);
    return protocol;
}

std::shared_ptr<Reading_protocol> make_reading_protocol (const uint8_t* data, std::size_t size)
{
    auto transport = std::make_shared<Checked_memory_transport> (data, size);
    return std::make_shared<Reading_protocol> (std::move (transport));
}

std::shared_ptr<apache::thrift::protocol::TProtocol>
make_binary_protocol (std::shared_ptr<apache::thrift::transport::TTransport> transport)
{
    return std::make_shared<Checked_binary_protocol<apache::thrift::transport::TTransport>> (std::move (transport));
}
} // namespace zk::orvane::model
