#include "Value_tree_xml.h"

#include "zk_utils/Block_text.h"

namespace zk
{
namespace
{
    const juce::String binaryPrefix ("base64:");
} // namespace

juce::ValueTree valueTreeFromXml (const juce::XmlElement& xml)
{
    if (xml.isTextElement())
        return {};
    juce::ValueTree tree (xml.getTagName());
    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        const auto name = xml.getAttributeName (i);
        const auto& value = xml.getAttributeValue (i);
        // "base64:" alone would name the data with an empty identifier.
        // XML allows an attribute once; the parser takes repeats, and the first is kept here
        // (comparing two empty blocks, as replacing one does, hands memcmp null pointers).
        if (name.startsWith (binaryPrefix) && name.length() > binaryPrefix.length())
            if (auto block = decode_block_text (value))
            {
                const auto id = name.substring (binaryPrefix.length());
                if (!tree.hasProperty (id))
                    tree.setProperty (id, std::move (*block), nullptr);
                continue;
            }
        if (!tree.hasProperty (name))
            tree.setProperty (name, value, nullptr);
    }
    for (const auto* child : xml.getChildIterator())
        if (!child->isTextElement())
            tree.appendChild (valueTreeFromXml (*child), nullptr);
    return tree;
}
} // namespace zk
