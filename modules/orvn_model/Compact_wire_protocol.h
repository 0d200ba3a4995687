#pragma once

#include <algorithm>
#include <memory>

#include <thrift/protocol/TCompactProtocol.h>

#include "Wire_protocol.h"

namespace zk::orvane::model
{
// The compact protocol with the decoding limits of the binary one: strings and containers
// bounded, and every element counted as at least one byte (the compact protocol counts an
// empty struct as none), so a list or map count larger than the bytes left fails before
// anything is reserved for it.
template <typename Transport>
class Checked_compact_protocol : public apache::thrift::protocol::TCompactProtocolT<Transport>
{
public:
    explicit Checked_compact_protocol (std::shared_ptr<Transport> transport,
                                       int32_t string_limit = max_wire_string_bytes,
                                       int32_t container_limit = max_wire_container_entries)
        : apache::thrift::protocol::TCompactProtocolT<Transport> (std::move (transport), string_limit, container_limit)
    {
    }

    int getMinSerializedSize (apache::thrift::protocol::TType type) override
    {
        return std::max (1, apache::thrift::protocol::TCompactProtocolT<Transport>::getMinSerializedSize (type));
    }
};
} // namespace zk::orvane::model
