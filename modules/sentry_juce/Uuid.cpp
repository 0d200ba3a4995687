/*
 * Makes random UUIDs and checks whether a text has the form of one.
 */
#include "Uuid.h"

namespace diagnostics
{
juce::String make_uuid (juce::Random& random)
{
    std::uint8_t bytes[16];
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t> (static_cast<std::uint32_t> (random.nextInt()) >> 24);
    // The high four bits become the version, 4: 0xab turns into 0x4b.
    bytes[6] = static_cast<std::uint8_t> (0x40 | (bytes[6] & 0x0f));
    // The top two bits become 10, the variant: 0xff turns into 0xbf.
    bytes[8] = static_cast<std::uint8_t> (0x80 | (bytes[8] & 0x3f));

    static const char* const digits = "0123456789abcdef";
    juce::String text;
    text.preallocateBytes (40);
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text << '-';
        text << digits[bytes[i] >> 4] << digits[bytes[i] & 0x0f];
    }
    return text;
}

juce::String make_uuid()
{
    juce::Random random;
    random.setSeedRandomly();
    return make_uuid (random);
}

bool is_uuid (const juce::String& text)
{
    // Counting without the dashes proves 32 hex digits, so a text of 36 characters holds exactly
    // four dashes and checking four positions below is enough.
    const auto bare = text.removeCharacters ("-");
    if (bare.length() != 32 || !bare.containsOnly ("0123456789abcdefABCDEF"))
        return false;
    if (text.length() == 32)
        return true;
    // With dashes, they must stand where the 8-4-4-4-12 form puts them.
    if (text.length() != 36)
        return false;
    for (int i : {8, 13, 18, 23})
        if (text[i] != '-')
            return false;
    return true;
}
} // namespace diagnostics
