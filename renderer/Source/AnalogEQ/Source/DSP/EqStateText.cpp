/*
 * Turns XML bytes or a file into a repaired state tree, and a tree back into text. readStateFile
 * hands its bytes to readStateText, which checks, parses, converts and then sanitises them; a
 * failure at any earlier step returns an invalid tree.
 */
#include "EqStateText.h"

#include "EqStateSanitiser.h"
#include "XmlNestingGuard.h"
#include "zk_utils/Regular_file.h"
#include "zk_utils/Value_tree_xml.h"

namespace AnalogEQ
{
juce::ValueTree readStateText (std::string_view bytes, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    // An EQ state is two levels deep.
    constexpr int deepestNesting = 64;
    // Both checks work on the raw bytes, before the parser sees them. The size limit also keeps
    // the later cast to int from overflowing.
    if (bytes.size() > maxStateTextBytes || !storedXmlIsSafeToParse (bytes, deepestNesting))
        return {};
    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())));
    if (xml == nullptr)
        return {};
    auto tree = zk::valueTreeFromXml (*xml);
    if (!tree.isValid())
        return {};
    sanitiseState (tree, parameters);
    return tree;
}

juce::ValueTree readStateFile (const juce::File& file, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    const auto read = zk::read_regular_file (file, maxStateTextBytes);
    if (!read.failure.empty())
        return {};
    return readStateText (read.bytes, parameters);
}

juce::String stateText (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}
} // namespace AnalogEQ
