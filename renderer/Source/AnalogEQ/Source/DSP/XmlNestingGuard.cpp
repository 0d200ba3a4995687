#include "XmlNestingGuard.h"

namespace AnalogEQ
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
} // namespace AnalogEQ
