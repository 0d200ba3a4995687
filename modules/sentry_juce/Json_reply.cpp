#include "Json_reply.h"

namespace diagnostics
{
namespace
{
    // Whether every number outside the strings has at most 18 digits in a row, and at most
    // 9 in its exponent (the framework reads an exponent into an int).
    bool numbers_fit (const juce::String& text)
    {
        bool in_string = false, escaped = false, in_exponent = false;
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
            const bool digit = c >= '0' && c <= '9';
            // Outside strings an 'e' followed by a digit or sign is a number's exponent ("true"
            // and "false" have none).
            if (c == 'e' || c == 'E')
                in_exponent = true;
            else if (!digit && !(in_exponent && digits == 0 && (c == '+' || c == '-')))
                in_exponent = false;
            digits = digit ? digits + 1 : 0;
            if (digits > (in_exponent ? 9 : 18))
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
