#include "binary_message_type.h"

#include <boost/endian/conversion.hpp>

namespace vintrel::networking
{
std::optional<int> binary_message_type (const uint8_t* data, std::size_t size)
{
    if (size < 4)
        return std::nullopt;
    const auto first = boost::endian::load_big_u32 (data);
    // Versioned: 0x8001 in the top half, the type in the low byte.
    if ((first & 0x80000000u) != 0)
    {
        if ((first & 0xFFFF0000u) != 0x80010000u)
            return std::nullopt;
        return static_cast<int> (first & 0xFFu);
    }
    // Unversioned: name length, name, then the type byte.
    if (first > size - 4 || size - 4 - first < 1)
        return std::nullopt;
    return static_cast<int> (data[4 + first]);
}
} // namespace vintrel::networking
