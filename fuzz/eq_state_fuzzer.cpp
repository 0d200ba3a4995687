// Stored EQ state text: whatever the guard lets through must parse without crashing,
// hanging or reading past the bytes, and become a value tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <juce_data_structures/juce_data_structures.h>

#include "AnalogEQ/Source/DSP/XmlNestingGuard.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    if (!AnalogEQ::storedXmlIsSafeToParse (text, 64))
        return 0;
    // The exact bytes, not a NUL-terminated copy: the parser must stay inside them.
    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (text.data(), static_cast<int> (size)));
    if (xml != nullptr)
        juce::ValueTree::fromXml (*xml);
    return 0;
}
