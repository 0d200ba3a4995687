/*
 * Compares Osc_pattern with JUCE's OSC address matcher, first over a fixed table of patterns and
 * addresses, then over 20000 patterns built by random_part. Both comparisons go through
 * juce_matches, so JUCE's answer is the expected value. The remaining tests write out their
 * expected values: stars before something that can match nothing, very long or heavily bracketed
 * patterns, and the count from shortest_match. The tests share only constant data, so they can run
 * in any order.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_osc/juce_osc.h>

#include "Network/OSC/Osc_pattern.h"

namespace
{
// JUCE's constructors throw OSCFormatError for text they cannot parse, such as an address without
// a leading slash. A new row must therefore be one that JUCE accepts, or the test ends in an
// exception instead of a comparison.
bool juce_matches (const std::string& pattern, const std::string& address)
{
    return juce::OSCAddressPattern (pattern).matches (juce::OSCAddress (address));
}

// The last two addresses bring in hyphens, an exclamation mark, a dot and digits, which the
// patterns at the end of the table below need for their ranges and negated sets.
const std::vector<std::string> addresses = {"/orvn/preset",
                                            "/orvn/master/gain",
                                            "/orvn/master/muted",
                                            "/orvn/player/play",
                                            "/orvn/player/pause",
                                            "/orvn/player/stop",
                                            "/orvn/source/volume_attenuation",
                                            "/orvn/source/position",
                                            "/orvn/get_preset_list",
                                            "/orvn/ping",
                                            "/a/b-c/d!e",
                                            "/x-1/y_2/z.3"};

TEST (Unit, ordinary_patterns_match_the_addresses_juce_matches)
{
    // Odd shapes stand beside plain ones: an empty alternative, a reversed range, empty brackets,
    // brackets left open or closed without being opened. An alternative may be just a piece of a
    // part: in {play,pa}use the second one and the letters after it spell pause. No row says
    // whether it matches, since the test asks only that both matchers agree.
    const std::vector<std::string> patterns = {"/orvn/preset",
                                               "/orvn/preset/",
                                               "/orvn/presets",
                                               "/orvn/master/*",
                                               "/orvn/*/gain",
                                               "/*/*",
                                               "/*/*/*",
                                               "/orvn/p*",
                                               "/orvn/*t",
                                               "/orvn/*e*e*",
                                               "/orvn/pla?er/p*",
                                               "/orvn/player/{play,pause}",
                                               "/orvn/player/{play,pa}use",
                                               "/orvn/player/{,p}lay",
                                               "/orvn/{master,player}/{gain,stop}",
                                               "/orvn/player/[ps]*",
                                               "/orvn/player/[!s]*",
                                               "/orvn/player/[a-q]lay",
                                               "/orvn/player/[q-a]lay",
                                               "/orvn/player/st[a-z-]p",
                                               "/orvn/player/st[-o]p",
                                               "/orvn/player/sto[]p",
                                               "/orvn/player/sto[!]p",
                                               "/orvn/player/st[o",
                                               "/orvn/player/{stop",
                                               "/orvn/player/stop}",
                                               "/orvn/player/stop]",
                                               "/orvn/source/volume_a*Bttenuation",
                                               "/orvn/source/volume_a*ttenuation",
                                               "/orvn/source/*_*_*",
                                               "/orvn/source/*o*o*",
                                               "/orvn/*/*tion",
                                               "/orvn//ping*",
                                               "/a/b[!a-b]c/d[!]!e",
                                               "/a/*-c/d!e",
                                               "/x-1/y_[0-9]/z.?",
                                               "/*1/*_?/*.*",
                                               "/?/?/?"};
    // Every pattern meets every address, so a wrong match is caught as well as a missed one.
    // EXPECT_EQ lets the loops run on and list all disagreements in one run.
    for (const auto& pattern : patterns)
        for (const auto& address : addresses)
            EXPECT_EQ (Osc_pattern (pattern).matches (address), juce_matches (pattern, address))
                << pattern << " against " << address;
}

// Patterns drawn at random from the wildcards and the letters of the addresses, leaving
// out only a star directly before something that may match nothing: JUCE's matcher lets
// such a star match nothing only before the end of the pattern.
std::string random_part (std::mt19937& random)
{
    const std::string letters = "orvnpsetaly";
    // Gives 0 to n - 1; n must be above zero. The standard fixes the output of mt19937 but not
    // that of its distributions, so plain modulo yields the same patterns with any standard
    // library.
    const auto pick = [&] (int n) { return static_cast<int> (random() % static_cast<unsigned> (n)); };
    const auto letter = [&] { return letters[static_cast<std::size_t> (pick (static_cast<int> (letters.size())))]; };
    std::string part;
    bool after_star = false;
    const auto length = 1 + pick (6);
    for (int i = 0; i < length; ++i)
    {
        const auto kind = pick (6);
        // A star drawn right after a star fails this test and falls through to the last branch,
        // which adds a letter instead.
        if (kind == 0 && !after_star)
        {
            part += '*';
            after_star = true;
            // Skips the reset below, so that after_star still holds when the next piece is drawn.
            continue;
        }
        after_star = false;
        if (kind == 1)
            part += '?';
        else if (kind == 2)
        {
            part += '[';
            if (pick (3) == 0)
                part += '!';
            // One letter always goes in, so the set is never [] or [!].
            part += letter();
            // The two ends are drawn independently, so a range may run backwards, as in [t-a], or
            // hold a single letter.
            if (pick (2) == 0)
                part += std::string ("-") + letter();
            part += ']';
        }
        else if (kind == 3)
        {
            part += '{';
            // Makes one to three words: a draw of 2 adds two words with commas, then the last with
            // the closing brace. Each word has at least one letter, so no alternative matches
            // nothing.
            for (int word = pick (3); word >= 0; --word)
            {
                for (int n = 1 + pick (3); n > 0; --n)
                    part += letter();
                part += word > 0 ? ',' : '}';
            }
        }
        else
            part += letter();
    }
    return part;
}

TEST (Unit, random_patterns_match_as_juce_matches_them)
{
    // The fixed seed makes a failing pattern come back in the next run. An extra draw anywhere in
    // the loop or in random_part changes all the patterns after it.
    std::mt19937 random (20261214);
    const std::vector<std::string> targets = {
        "/orvn/preset", "/orvn/player/play", "/orvn/pong", "/orvn/player/stop", "/op/ta", "/orvn/sly/y"};
    for (int round = 0; round < 20000; ++round)
    {
        std::string pattern;
        for (int parts = 1 + static_cast<int> (random() % 3); parts > 0; --parts)
        {
            pattern += '/';
            pattern += random_part (random);
        }
        // ASSERT_EQ ends the test at the first mismatch, which keeps one fault from printing
        // thousands of lines.
        for (const auto& address : targets)
            ASSERT_EQ (Osc_pattern (pattern).matches (address), juce_matches (pattern, address))
                << pattern << " against " << address;
    }
}

TEST (Unit, a_star_may_match_nothing_at_the_end_of_an_address_part)
{
    // The first three put a star before something that can match nothing, a shape random_part
    // never makes, so the expected result is stated here instead of taken from JUCE. In the fourth
    // all four stars must match nothing.
    for (const auto* pattern : {"/orvn/ping**", "/orvn/ping*{,x}", "/orvn/ping*[]", "/orvn/p*i*n*g*"})
        EXPECT_TRUE (Osc_pattern (pattern).matches ("/orvn/ping")) << pattern;
}

// No clock is read: a matcher that tried every way to share the characters among the stars would
// simply not finish. The last pattern is six characters longer than max_length and must give
// false, although its stars alone would fit the address.
TEST (Unit, hostile_patterns_give_their_results_at_once)
{
    const std::string stars (64, '*');
    struct Case
    {
        std::string pattern;
        std::string address;
        bool matches;
    } const cases[] = {
        {"/orvn/source/volume_a" + stars + "Bttenuation", "/orvn/source/volume_attenuation", false},
        {"/orvn/source/volume_a" + stars + "ttenuation", "/orvn/source/volume_attenuation", true},
        {"/orvn/source/" + std::string (500, '?'), "/orvn/source/volume_attenuation", false},
        {"/orvn/" + std::string (1000, '*') + "x", "/orvn/" + std::string (200, 'a'), false},
        {"/orvn/" + std::string (300, '{') + "a,b}", "/orvn/{{a", false},
        {"/orvn/{" + std::string (900, 'a') + ",a}", "/orvn/a", true},
        {"/orvn/" + std::string (400, '[') + "a]", "/orvn/[", true},
        {"/orvn/" + std::string (Osc_pattern::max_length, '*'), "/orvn/ping", false},
    };
    // The patterns run to over a thousand characters, so a failure prints just the first 40.
    for (const auto& c : cases)
        EXPECT_EQ (Osc_pattern (c.pattern).matches (c.address), c.matches) << c.pattern.substr (0, 40);
}

// A star counts 0, a question mark or a filled set 1, and braces count their shortest word:
// /orvn/{ab,c}x gives 6 + 1 + 1 = 8. Empty brackets and a trailing slash add nothing.
TEST (Unit, a_pattern_tells_the_fewest_characters_it_matches)
{
    struct Case
    {
        const char* pattern;
        std::size_t shortest;
    } const cases[] = {{"/orvn/ping", 10},
                       {"/orvn/ping/", 10},
                       {"/orvn/*", 6},
                       {"/orvn/p?ng*", 10},
                       {"/orvn/{ab,c}x", 8},
                       {"/orvn/[abc][]", 7},
                       {"/orvn/source/volume_a***", 21}};
    for (const auto& c : cases)
        EXPECT_EQ (Osc_pattern (c.pattern).shortest_match(), c.shortest) << c.pattern;
}
} // namespace
