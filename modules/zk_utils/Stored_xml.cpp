#include "Stored_xml.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include <juce_core/juce_core.h>

#include "zk_utils/Strict_utf8.h"

namespace zk
{
namespace
{
    // Position just past the first occurrence of terminator at or after from, or the end.
    std::size_t skipPast (std::string_view text, std::size_t from, std::string_view terminator)
    {
        const auto found = text.find (terminator, from);
        return found == std::string_view::npos ? text.size() : found + terminator.size();
    }

    // Position just past the '>' that ends the tag starting at from, honouring quoted values;
    // sets selfClosing when the tag ends in "/>".
    std::size_t skipTag (std::string_view text, std::size_t from, bool& selfClosing)
    {
        char quote = 0;
        for (std::size_t i = from; i < text.size(); ++i)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                selfClosing = i > from && text[i - 1] == '/';
                return i + 1;
            }
        }
        selfClosing = false;
        return text.size();
    }
} // namespace

bool xmlNestingWithin (std::string_view text, int maxDepth)
{
    int depth = 0;
    std::size_t i = 0;
    while (i < text.size())
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        const auto rest = text.substr (i);
        if (rest.starts_with ("<!--"))
            i = skipPast (text, i + 4, "-->");
        else if (rest.starts_with ("<![CDATA["))
            i = skipPast (text, i + 9, "]]>");
        else if (rest.starts_with ("<!") || rest.starts_with ("<?"))
            i = skipPast (text, i + 2, ">");
        else if (rest.starts_with ("</"))
        {
            --depth;
            i = skipPast (text, i + 2, ">");
        }
        else
        {
            bool selfClosing = false;
            i = skipTag (text, i + 1, selfClosing);
            if (!selfClosing && ++depth > maxDepth)
                return false;
        }
    }
    return true;
}

namespace
{
    bool isValidUtf8 (std::string_view text)
    {
        // The framework's own check stops at a NUL byte; a stored state has none.
        if (text.find ('\0') != std::string_view::npos)
            return false;
        return text.size() <= static_cast<std::size_t> (std::numeric_limits<int>::max()) &&
               zk::is_strict_utf8 (text.data(), text.size());
    }

    // Where a leading XML declaration ends, or 0 when there is none. A byte order mark and
    // white space may come before it.
    std::size_t endOfLeadingDeclaration (std::string_view text)
    {
        std::size_t start = text.starts_with ("\xEF\xBB\xBF") ? 3 : 0;
        while (start < text.size() && std::isspace (static_cast<unsigned char> (text[start])))
            ++start;
        if (!text.substr (start).starts_with ("<?xml"))
            return 0;
        const auto end = text.find ("?>", start);
        return end == std::string_view::npos ? 0 : end + 2;
    }
} // namespace

namespace
{
    // The code point at i of strict UTF-8 text, and the position after it.
    juce::juce_wchar decodeAt (std::string_view text, std::size_t& i)
    {
        const auto lead = static_cast<unsigned char> (text[i++]);
        if (lead < 0x80)
            return lead;
        const int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
        auto code = static_cast<juce::juce_wchar> (lead & (0x3f >> extra));
        for (int k = 0; k < extra && i < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char> (text[i++]) & 0x3f);
        return code;
    }

    // What the framework's parser takes as a character of a tag or attribute name.
    bool isNameTokenCharacter (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    // The framework's rule for names (XML 1.0's), which its elements assert on.
    bool isNameStartCharacter (juce::juce_wchar c)
    {
        return c == ':' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xd6) ||
               (c >= 0xd8 && c <= 0xf6) || (c >= 0xf8 && c <= 0x2ff) || (c >= 0x370 && c <= 0x37d) ||
               (c >= 0x37f && c <= 0x1fff) || (c >= 0x200c && c <= 0x200d) || (c >= 0x2070 && c <= 0x218f) ||
               (c >= 0x2c00 && c <= 0x2fef) || (c >= 0x3001 && c <= 0xd7ff) || (c >= 0xf900 && c <= 0xfdcf) ||
               (c >= 0xfdf0 && c <= 0xfffd) || (c >= 0x10000 && c <= 0xeffff);
    }

    bool isNameCharacter (juce::juce_wchar c)
    {
        return isNameStartCharacter (c) || c == '-' || c == '.' || c == 0xb7 || (c >= '0' && c <= '9') ||
               (c >= 0x300 && c <= 0x36f) || (c >= 0x203f && c <= 0x2040);
    }

    bool isSpace (char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    std::size_t skipSpaces (std::string_view text, std::size_t i)
    {
        while (i < text.size() && isSpace (text[i]))
            ++i;
        return i;
    }

    // True when the '&' at i begins a reference the parser reads to its ';' and no further:
    // one of the five named ones or a character number. It reads on past others from a place
    // of its own.
    bool isReference (std::string_view text, std::size_t i)
    {
        const auto rest = text.substr (i + 1);
        for (const std::string_view name : {"lt;", "gt;", "amp;", "quot;", "apos;"})
            if (rest.starts_with (name))
                return true;
        std::size_t k = 0;
        if (!rest.starts_with ("#"))
            return false;
        k = 1;
        const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
        k += hex ? 1 : 0;
        const auto digits = k;
        while (k < rest.size() && k - digits < 8 &&
               (std::isdigit (static_cast<unsigned char> (rest[k])) ||
                (hex && std::isxdigit (static_cast<unsigned char> (rest[k])))))
            ++k;
        return k > digits && k < rest.size() && rest[k] == ';';
    }

    // True when every '&' from `from` up to `to` begins a reference (see isReference).
    bool referencesAreWellFormed (std::string_view text, std::size_t from, std::size_t to)
    {
        // Searched within the range only: a search to the end for each value made a file of
        // many values cost its length squared (seconds for a playlist of 100,000 items).
        const auto range = text.substr (0, std::min (to, text.size()));
        for (auto at = range.find ('&', from); at != std::string_view::npos; at = range.find ('&', at + 1))
            if (!isReference (text, at))
                return false;
        return true;
    }

    // Reads the name at i, as the parser takes it (a run of name characters), and moves past
    // it; false when there is none or it is no XML name.
    bool readName (std::string_view text, std::size_t& i)
    {
        bool first = true;
        while (i < text.size())
        {
            auto next = i;
            const auto character = decodeAt (text, next);
            if (!isNameTokenCharacter (character))
                break;
            if (!(first ? isNameStartCharacter (character) : isNameCharacter (character)))
                return false;
            first = false;
            i = next;
        }
        return !first;
    }

    // Reads the tag whose '<' is at i (not a comment, CDATA or declaration) and moves past
    // its '>'; false unless it is well formed: a name that is an XML name, then attributes
    // of such names with quoted values, or for an end tag nothing but space. The parser
    // goes on after a malformed tag from a place of its own (a '<' inside a tag, a stray
    // quote), and there builds elements with names it then asserts on and nests deeper than
    // the count of tags here says.
    bool readTag (std::string_view text, std::size_t& i)
    {
        ++i;
        const bool endTag = i < text.size() && text[i] == '/';
        if (endTag)
            ++i;
        i = skipSpaces (text, i);
        if (!readName (text, i))
            return false;
        for (;;)
        {
            i = skipSpaces (text, i);
            if (i >= text.size())
                return false;
            if (text[i] == '>')
            {
                ++i;
                return true;
            }
            if (endTag)
                return false;
            if (text.substr (i).starts_with ("/>"))
            {
                i += 2;
                return true;
            }
            if (!readName (text, i))
                return false;
            i = skipSpaces (text, i);
            if (i >= text.size() || text[i] != '=')
                return false;
            i = skipSpaces (text, i + 1);
            if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
                return false;
            const auto close = text.find (text[i], i + 1);
            if (close == std::string_view::npos || !referencesAreWellFormed (text, i + 1, close))
                return false;
            i = close + 1;
        }
    }

    // True when every tag of the text is well formed (see readTag).
    bool tagsAreWellFormed (std::string_view text)
    {
        std::size_t i = 0;
        while (i < text.size())
        {
            if (text[i] != '<')
            {
                // Text between elements: its references are read as a value's are.
                const auto next = std::min (text.find ('<', i), text.size());
                if (!referencesAreWellFormed (text, i, next))
                    return false;
                i = next;
                continue;
            }
            const auto rest = text.substr (i);
            if (rest.starts_with ("<!--"))
                i = skipPast (text, i + 4, "-->");
            else if (rest.starts_with ("<![CDATA["))
                i = skipPast (text, i + 9, "]]>");
            // Past the leading declaration a state holds no other declaration or instruction.
            // The parser reads on after one from a place of its own; and in a search that does
            // not know attribute values, a "<!--" inside one could hide it.
            else if (rest.starts_with ("<!") || rest.starts_with ("<?"))
                return false;
            else if (!readTag (text, i))
                return false;
        }
        return true;
    }
} // namespace

bool storedXmlIsSafeToParse (std::string_view text, int maxDepth)
{
    if (!isValidUtf8 (text))
        return false;

    // The parser skips a leading declaration up to its first "?>", whatever it holds: what
    // follows is read from there, as here.
    const auto body = endOfLeadingDeclaration (text);
    if (!tagsAreWellFormed (text.substr (body)))
        return false;
    if (text.find ("<?", body) != std::string_view::npos)
        return false;

    // "<!" opens only comments and CDATA in a state; look past those for any other.
    for (auto at = text.find ("<!", body); at != std::string_view::npos; at = text.find ("<!", at + 2))
    {
        const auto rest = text.substr (at);
        if (rest.starts_with ("<!--"))
        {
            const auto end = text.find ("-->", at + 4);
            if (end == std::string_view::npos)
                return false;
            at = end + 1;
        }
        else if (rest.starts_with ("<![CDATA["))
        {
            const auto end = text.find ("]]>", at + 9);
            if (end == std::string_view::npos)
                return false;
            at = end + 1;
        }
        else
            return false;
    }
    return xmlNestingWithin (text.substr (body), maxDepth);
}
} // namespace zk
