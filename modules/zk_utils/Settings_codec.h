#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <juce_core/juce_core.h>

namespace zk
{
// The settings file's bytes: "CPRP", then a zlib stream holding a 32-bit little-endian
// count and that many NUL-terminated UTF-8 key and value pairs ("PROP" and the same
// content uncompressed is read too).
// Far beyond any real settings file, stored or decompressed; a zlib bomb stops here.
inline constexpr std::size_t max_settings_bytes = 64u << 20;

juce::MemoryBlock encode_settings (const juce::StringPairArray& properties);

// The properties, or the reason the bytes are not a whole settings file: every pair
// the count promises, valid UTF-8, a complete zlib stream, nothing after it.
struct Decoded_settings
{
    std::optional<juce::StringPairArray> properties;
    std::string problem;
};
Decoded_settings decode_settings (const void* data, std::size_t size);
} // namespace zk
