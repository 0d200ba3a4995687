#pragma once

#include <optional>

#include <juce_core/juce_core.h>

namespace zk
{
// Reads the text juce::MemoryBlock::toBase64Encoding writes: the byte count, '.', then six
// bits a character. Unlike MemoryBlock::fromBase64Encoding it trusts no count: the text
// must hold exactly the characters the count needs, all of its alphabet, so the block is
// never larger than the text that describes it. None for anything else.
std::optional<juce::MemoryBlock> decode_block_text (const juce::String& text);
} // namespace zk
