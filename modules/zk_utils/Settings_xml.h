#pragma once

#include <cstddef>

#include <juce_core/juce_core.h>

#include "Settings_codec.h"

namespace zk
{
// The settings file as the framework's properties XML: a "PROPERTIES" element with one
// "VALUE" element per key, its attributes "name" and "val".
juce::MemoryBlock encode_settings_xml (const juce::StringPairArray& properties);

// The properties, or the reason the bytes are not such a file: safe to parse (see
// storedXmlIsSafeToParse), well formed, the right root element, every value named. A
// value written as a child element, as the framework does for text that is itself XML,
// is read as that element's text.
Decoded_settings decode_settings_xml (const void* data, std::size_t size);
} // namespace zk
