#pragma once

#include <cstddef>
#include <string_view>

namespace AnalogEQ
{
// True when no element of the XML text nests deeper than maxDepth. The framework's parser
// recurses once per level, so a stored state or preset of a few hundred kilobytes of nested
// tags would otherwise overflow the stack. Quoted attribute values, comments, CDATA and
// declarations are skipped; anything malformed is left for the parser to refuse.
bool xmlNestingWithin (std::string_view text, int maxDepth);
} // namespace AnalogEQ
