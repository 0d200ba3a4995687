/*
 * Turns settings into the XML form and back, with the same result type as the binary codec.
 * Decoding goes from the raw bytes to the parser and then to the pairs, and any failure refuses
 * the whole file. The safety check must stay ahead of the parser, which is handed only text that
 * passed it.
 */
#include "Settings_xml.h"

#include <limits>
#include <string_view>

#include "Stored_xml.h"

namespace zk
{
namespace
{
    // Counts open elements, the root and VALUE included, so a value's own XML can nest 30 deep.
    constexpr int max_nesting = 32;
    const char* const root_tag = "PROPERTIES";
    const char* const value_tag = "VALUE";
    const char* const name_attribute = "name";
    const char* const value_attribute = "val";

    // The framework's single-line format, but with an empty line end rather than none: its
    // writer indents an element that follows text even in that format, and writes that
    // element's line ends, which are a null pointer there. Spaces may come between elements;
    // the XML reads the same.
    juce::XmlElement::TextFormat value_format()
    {
        auto format = juce::XmlElement::TextFormat().withoutHeader();
        format.newLineChars = "";
        format.lineWrapLength = std::numeric_limits<int>::max();
        return format;
    }

    Decoded_settings refused (std::string problem)
    {
        return {std::nullopt, std::move (problem)};
    }
} // namespace

juce::MemoryBlock encode_settings_xml (const juce::StringPairArray& properties)
{
    juce::XmlElement document (root_tag);
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* value = document.createNewChildElement (value_tag);
        value->setAttribute (name_attribute, properties.getAllKeys()[i]);
        value->setAttribute (value_attribute, properties.getAllValues()[i]);
    }
    const auto text = document.toString();
    // The byte count leaves out the terminating NUL, which decode_settings_xml would refuse.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

Decoded_settings decode_settings_xml (const void* data, std::size_t size)
{
    const std::string_view text (static_cast<const char*> (data), size);
    // The safety check would refuse this too, but with a less exact reason.
    if (text.find ('\0') != std::string_view::npos)
        return refused ("a NUL byte in the text");
    if (!storedXmlIsSafeToParse (text, max_nesting))
        return refused ("not valid UTF-8, too deeply nested, or holding declarations that are not read");
    // The cast to int holds because the check above refuses text longer than an int can count.
    juce::XmlDocument parser (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    const auto document = parser.getDocumentElement();
    if (document == nullptr)
        return refused ("not XML: " + parser.getLastParseError().toStdString());
    if (!document->hasTagName (root_tag))
        return refused ("the root element is not " + std::string (root_tag));
    juce::StringPairArray properties (false);
    // Children with other tags are passed over. A name that comes twice keeps its later value.
    for (const auto* value : document->getChildWithTagNameIterator (value_tag))
    {
        const auto name = value->getStringAttribute (name_attribute);
        // Stricter than the binary form, which skips an empty key and reads on.
        if (name.isEmpty())
            return refused ("a value without a name");
        // A child element takes precedence over the "val" attribute, which is then not looked at;
        // with neither, the value is empty.
        const auto* child = value->getFirstChildElement();
        properties.set (
            name, child != nullptr ? child->toString (value_format()) : value->getStringAttribute (value_attribute));
    }
    return {std::move (properties), {}};
}
} // namespace zk
