#include "orvn_osc/Timecode.h"

#include <cmath>

namespace orvn
{
namespace
{
    juce::String two_digits (uint8_t value)
    {
        return juce::String (value).paddedLeft ('0', 2);
    }

    // Leading blanks, an optional sign, digits up to the first other character. Only the
    // low 8 bits count, so they are all that is kept: no run of digits can overflow.
    uint8_t low_byte_of_number (const juce::String& token)
    {
        auto text = token.getCharPointer();
        while (juce::CharacterFunctions::isWhitespace (*text))
            ++text;
        bool negative = false;
        if (*text == '+' || *text == '-')
            negative = (text.getAndAdvance() == '-');
        uint8_t value = 0;
        while (juce::CharacterFunctions::isDigit (*text))
            value = static_cast<uint8_t> (value * 10u + static_cast<unsigned> (text.getAndAdvance() - '0'));
        return negative ? static_cast<uint8_t> (0u - value) : value;
    }
} // namespace

juce::String Timecode::toString() const
{
    return two_digits (hours) + ":" + two_digits (minutes) + ":" + two_digits (seconds) + ":" + two_digits (frames);
}

Timecode Timecode::fromString (const juce::String& text)
{
    Timecode result;
    if (text.isEmpty())
        return result;
    juce::StringArray tokens;
    tokens.addTokens (text, ":", "");
    uint8_t* fields[] = {&result.frames, &result.seconds, &result.minutes, &result.hours};
    for (int i = 0; i < 4 && i < tokens.size(); ++i)
        *fields[i] = low_byte_of_number (tokens[tokens.size() - 1 - i]);
    return result;
}

Timecode Timecode::fromSeconds (double seconds)
{
    // Far beyond any track, small enough that every field converts to an integer safely.
    constexpr double longest_time = 1.0e9;
    // Times are counted down to whole hundredths, but 2.3 s is stored a trifle below 2.30:
    // what lies within this much below a hundredth counts as that hundredth.
    constexpr double rounding_slack = 1.0e-6;
    const auto t = std::isfinite (seconds) ? juce::jlimit (0.0, longest_time, seconds) : 0.0;
    const auto hundredths = static_cast<long long> (std::floor (t * 100.0 + rounding_slack));
    const auto whole = hundredths / 100;
    auto field = [] (long long v) { return static_cast<uint8_t> (v & 0xff); };
    return {field (whole / 3600), field (whole / 60 % 60), field (whole % 60), field (hundredths % 100)};
}

double Timecode::toSeconds() const
{
    return hours * 3600.0 + minutes * 60.0 + seconds + frames / 100.0;
}

void Timecode::toOSC (juce::OSCMessage& message) const
{
    message.addInt32 (hours);
    message.addInt32 (minutes);
    message.addInt32 (seconds);
    message.addInt32 (frames);
}

int Timecode::fromOSC (Timecode& out, const juce::OSCMessage& message, int index)
{
    if (index < 0 || index > message.size() - 4)
        return 0;
    for (int i = index; i < index + 4; ++i)
        if (!message[i].isInt32())
            return 0;
    out.hours = static_cast<uint8_t> (message[index].getInt32());
    out.minutes = static_cast<uint8_t> (message[index + 1].getInt32());
    out.seconds = static_cast<uint8_t> (message[index + 2].getInt32());
    out.frames = static_cast<uint8_t> (message[index + 3].getInt32());
    return 4;
}
} // namespace orvn
