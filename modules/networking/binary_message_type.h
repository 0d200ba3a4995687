#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vintrel::networking
{
// The message type of a Thrift binary-protocol message (versioned or old unversioned
// header), read without decoding the rest; empty when the header is too short or not
// of that protocol, which the decoder then reports itself.
std::optional<int> binary_message_type (const uint8_t* data, std::size_t size);
} // namespace vintrel::networking
