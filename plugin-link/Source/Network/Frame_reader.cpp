/*
 * Cuts a byte stream into length-prefixed frames inside one buffer, where begin to end marks the
 * bytes not yet handed out. A caller asks for space(), writes into it, reports the count to
 * received(), then takes frames until next_frame() returns nothing.
 */
#include "Frame_reader.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace zk::network
{
namespace
{
    int32_t length_at (const uint8_t* bytes)
    {
        // Widened before shifting, since a byte of 0x80 or more shifted by 24 would overflow an
        // int. Such a length comes out negative and is refused.
        const uint32_t length = (uint32_t (bytes[0]) << 24) | (uint32_t (bytes[1]) << 16) | (uint32_t (bytes[2]) << 8) |
                                uint32_t (bytes[3]);
        return static_cast<int32_t> (length);
    }
} // namespace

std::span<uint8_t> Frame_reader::space (std::size_t wanted)
{
    if (begin == end)
        begin = end = 0;
    else if (begin > 0 && buffer.size() - end < wanted)
    {
        // Moves an unfinished frame to the front before growing the buffer; the ranges may
        // overlap, hence memmove.
        std::memmove (buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
    }
    if (buffer.size() - end < wanted)
        buffer.resize (end + wanted);
    return {buffer.data() + end, wanted};
}

void Frame_reader::received (std::size_t count)
{
    end += count;
}

std::optional<std::span<const uint8_t>> Frame_reader::next_frame()
{
    if (end - begin < 4)
        return std::nullopt;
    const int32_t length = length_at (buffer.data() + begin);
    // A zero length would otherwise be waited for as an empty frame for ever.
    if (length <= 0)
        throw std::runtime_error ("invalid frame size: " + std::to_string (length));
    if (length > max_frame_bytes)
        throw std::runtime_error ("frame to large: " + std::to_string (length));
    if (end - begin < std::size_t (length) + 4)
        return std::nullopt;
    const std::span<const uint8_t> body (buffer.data() + begin + 4, std::size_t (length));
    begin += std::size_t (length) + 4;
    return body;
}

std::size_t Frame_reader::missing_bytes() const
{
    const std::size_t held = end - begin;
    if (held < 4)
        return 4 - held;
    const int32_t length = length_at (buffer.data() + begin);
    // Nothing more to wait for: next_frame() will throw on this length.
    if (length <= 0 || length > max_frame_bytes)
        return 0;
    // A length of 5 makes 9 bytes with its header; with 7 held, 2 are missing.
    const std::size_t whole = std::size_t (length) + 4;
    return whole > held ? whole - held : 0;
}
} // namespace zk::network
