/*
 * Turns a byte count and six-bit characters back into bytes, checking the count against the text's
 * length before any memory is taken for it.
 */
#include "Block_text.h"

#include <cstdint>

namespace zk
{
namespace
{
    // The value of a character of the alphabet ".A-Za-z0-9+", or -1.
    int six_bits (juce::juce_wchar c)
    {
        if (c == '.')
            return 0;
        if (c >= 'A' && c <= 'Z')
            return 1 + static_cast<int> (c - 'A');
        if (c >= 'a' && c <= 'z')
            return 27 + static_cast<int> (c - 'a');
        if (c >= '0' && c <= '9')
            return 53 + static_cast<int> (c - '0');
        if (c == '+')
            return 63;
        return -1;
    }
} // namespace

std::optional<juce::MemoryBlock> decode_block_text (const juce::String& text)
{
    // The first dot ends the count; later ones are digits of value 0.
    const auto dot = text.indexOfChar ('.');
    // Ten digits hold any 32-bit count; more would only be a way to overflow one.
    if (dot < 1 || dot > 10 || !text.substring (0, dot).containsOnly ("0123456789"))
        return std::nullopt;
    const auto declared = static_cast<uint64_t> (text.substring (0, dot).getLargeIntValue());
    const auto characters = static_cast<uint64_t> (text.length() - dot - 1);
    // Bits divided by six, rounded up: 1 byte needs 13 / 6 = 2 characters, 3 bytes need 29 / 6 =
    // 4.
    if (characters != (declared * 8 + 5) / 6)
        return std::nullopt;

    // Zeroed, because the loop only ever sets bits.
    juce::MemoryBlock block (static_cast<std::size_t> (declared), true);
    auto* bytes = static_cast<uint8_t*> (block.getData());
    const auto bits = declared * 8;
    uint64_t position = 0;
    for (auto c = text.getCharPointer() + (dot + 1); !c.isEmpty(); ++c, position += 6)
    {
        const auto value = six_bits (*c);
        if (value < 0)
            return std::nullopt;
        // Lowest bit first, so "1.A." gives the single byte 1. The second bound drops the last
        // character's spare bits, here four, which would land past the block.
        for (uint64_t bit = 0; bit < 6 && position + bit < bits; ++bit)
            if ((value >> bit) & 1)
                bytes[(position + bit) / 8] |= static_cast<uint8_t> (1u << ((position + bit) % 8));
    }
    return block;
}
} // namespace zk
