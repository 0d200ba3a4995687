/*
 * Walks the bytes one sequence at a time: the lead byte gives the length, the continuation bytes
 * add six bits each, and the decoded value is then checked against the range that length may
 * carry.
 */
#include "Strict_utf8.h"

#include <cstdint>

namespace zk
{
bool is_strict_utf8 (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (std::size_t i = 0; i < size;)
    {
        const unsigned lead = bytes[i];
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || length > size - i)
            return false;
        uint32_t code = length == 1 ? lead : lead & (0xFFu >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
        {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i + k] & 0x3Fu);
        }
        // Indexed by length: C0 80 decodes to 0 with length 2, which is below 0x80, so it is
        // refused as overlong.
        static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}
} // namespace zk
