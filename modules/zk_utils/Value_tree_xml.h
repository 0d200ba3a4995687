#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zk
{
// The value tree that XML read from outside describes, as juce::ValueTree::fromXml reads it
// but safe with stored text. A "base64:" attribute becomes binary data only when its value
// is exactly what juce::MemoryBlock writes (see decode_block_text): the framework's own
// reader sizes the block from the count in the text, so a few bytes could ask for
// gigabytes. Any other value stays text under the attribute's whole name, as there. Text
// between elements has no place in a value tree: it is left out, where the framework's
// reader asserts and adds an invalid child.
juce::ValueTree valueTreeFromXml (const juce::XmlElement& xml);
} // namespace zk
