#pragma once

#include <cstddef>

namespace zk
{
// Whether bytes are UTF-8 in its strict form: shortest forms only, no surrogates,
// nothing past U+10FFFF. JUCE's own check lets overlong forms through, which its string
// functions then read past the end of; bytes from outside are checked here before they
// become a juce::String.
bool is_strict_utf8 (const void* bytes, std::size_t size);
} // namespace zk
