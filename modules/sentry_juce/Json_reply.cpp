#include "Json_reply.h"

namespace diagnostics
{
namespace
{
    // Whether every number outside the strings has at most 18 digits in a row.
    bool numbers_fit (const juce::String& text)
    {
        bool in_string = false, escaped = false;
        int digits = 0;
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (in_string)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    in_string = false;
                continue;
            }
            if (c == '"')
                in_string = true;
            digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
            if (digits > 18)
                return false;
        }
        return true;
    }
} // namespace

juce::var parse_json_reply (const juce::String& body)
{
    return numbers_fit (body) ? juce::JSON::parse (body) : juce::var();
}
} // namespace diagnostics
