/*
 * Checks zk::decode_block_text against the text form of juce::MemoryBlock: a decimal byte count, a
 * dot, then characters of six bits each. Random blocks must come back unchanged, and malformed
 * text must give no value.
 */
#include <gtest/gtest.h>
#include <vector>

#include "zk_utils/Block_text.h"

namespace
{
TEST (Unit, block_text_reads_back_what_memory_block_writes)
{
    // A fixed seed, so that a failing size fails again with the same bytes.
    juce::Random random (20261214);
    // Three bytes fill four characters exactly, so 0 to 8 meet each remainder: one byte takes two
    // characters, two take three.
    for (const int size : {0, 1, 2, 3, 4, 5, 6, 7, 8, 63, 64, 65, 1000})
    {
        juce::MemoryBlock block (static_cast<std::size_t> (size));
        random.fillBitsRandomly (block.getData(), block.getSize());
        const auto decoded = zk::decode_block_text (block.toBase64Encoding());
        ASSERT_TRUE (decoded.has_value()) << size;
        // As bytes: the framework's own comparison hands memcmp a null pointer for an empty block.
        const auto bytes = [] (const juce::MemoryBlock& b)
        {
            const auto* begin = static_cast<const char*> (b.getData());
            return std::vector<char> (begin, begin + b.getSize());
        };
        EXPECT_EQ (bytes (*decoded), bytes (block)) << size;
    }
}

TEST (Unit, block_text_with_a_count_its_characters_do_not_hold_is_refused)
{
    // A count of 3 is 24 bits, exactly four characters: "3.AAA" is one short and "3.AAAAA" one
    // over. The huge counts must be refused without allocating for them or wrapping when turned
    // into bits.
    for (const char* text : {"18446744073709551615.AAAA",
                             "1073741824.AAAA",
                             "4294967295.",
                             "99999999999.A",
                             "-1.AAAA",
                             "+3.AAAA",
                             " 3.AAAA",
                             "3.AAA",
                             "3.AAAAA",
                             "3.AA A",
                             "3.AA=A",
                             "3",
                             ".AAAA",
                             "",
                             "3.AAAA\xc3\xa9"})
        EXPECT_FALSE (zk::decode_block_text (juce::String::fromUTF8 (text)).has_value()) << text;
}
} // namespace
