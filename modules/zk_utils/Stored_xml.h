#pragma once

#include <cstddef>
#include <string_view>

namespace zk
{
// True when no element of the XML text nests deeper than maxDepth. The framework's parser
// recurses once per level, so a stored file of a few hundred kilobytes of nested tags
// would otherwise overflow the stack. Quoted attribute values, comments, CDATA and
// declarations are skipped; anything malformed is left for the parser to refuse.
bool xmlNestingWithin (std::string_view text, int maxDepth);

// True when stored XML may be handed to the framework's parser at all: valid UTF-8, no
// document type or entity declaration (a self-referencing entity recurses without end),
// no processing instruction other than a leading XML declaration (one inside an element
// makes the parser loop for ever), well-formed tags with names that are XML names (the
// parser takes others, such as "1a", and builds elements that assert; after a malformed tag
// it reads on from a place of its own), and nesting within maxDepth. Use it before parsing any
// XML the program reads back from a file or the settings.
bool storedXmlIsSafeToParse (std::string_view text, int maxDepth);
} // namespace zk
