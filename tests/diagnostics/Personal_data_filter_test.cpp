/*
 * Exercises a filter that removes a user's home path and names in three ways: rewriting text,
 * masking raw bytes in place and walking a JSON value. Tests that expect a change share one const
 * filter; filters with nothing to look for are built on the spot.
 */
#include "sentry_juce/Personal_data_filter.h"

#include <gtest/gtest.h>

using diagnostics::Personal_data_filter;

namespace
{
const Personal_data_filter newbie ("/home/newbie/", {"newbie", juce::String::fromUTF8 ("Zoë Newbie")});

TEST (Personal_data_filter, the_home_becomes_a_tilde_and_the_names_go_where_they_stand_as_words)
{
    // A name goes when no letter or digit adjoins it: in /home/newbie2 the 2 continues the word,
    // so it stays, while /home/newbie.old is another folder and loses just the name, leaving
    // /home/.old.
    const std::pair<const char*, const char*> cases[] = {
        {"Crash database is at /home/newbie/.config/ORVN/Crashes", "Crash database is at ~/.config/ORVN/Crashes"},
        {"/home/newbie", "~"},
        {"cd /home/newbie; ls /home/newbie/x", "cd ~; ls ~/x"},
        {"file:///home/newbie/a.wav", "file://~/a.wav"},
        {"/home/newbie2/x /home/newbie.old/x /x/home/newbie/y", "/home/newbie2/x /home/.old/x /x/home//y"},
        {"built in /tmp/newbie-build/ORVN", "built in /tmp/-build/ORVN"},
        {"user NEWBIE logged in", "user  logged in"},
        {"newbies and renewbie stay", "newbies and renewbie stay"},
        {"by Zoë Newbie, of newbie", "by , of "},
        {"nothing personal", "nothing personal"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
    {
        EXPECT_EQ (newbie.filter (juce::String::fromUTF8 (text)), juce::String::fromUTF8 (shown)) << text;
        EXPECT_EQ (newbie.filter (std::string (text)), std::string (shown)) << text;
    }
}

TEST (Personal_data_filter, no_home_and_no_names_leave_everything)
{
    const std::string text = "/ and /home/x and root";
    EXPECT_EQ (Personal_data_filter().filter (text), text);
    // A home of "/" and an empty name count as nothing to look for; otherwise every slash would
    // become a tilde.
    EXPECT_EQ (Personal_data_filter ("/", {""}).filter (text), text);
}

TEST (Personal_data_filter, a_mask_keeps_every_byte_in_place_and_finds_utf16_too)
{
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero bytes. In UTF-16 the twelve characters of /home/newbie
    // become twelve asterisks, with their zero bytes untouched.
    const std::pair<std::string, std::string> cases[] = {
        {"\x01/home/newbie/x\x02"s, "\x01************/x\x02"s},
        {"/\0h\0o\0m\0e\0/\0n\0e\0w\0b\0i\0e\0/\0"s, "*\0*\0*\0*\0*\0*\0*\0*\0*\0*\0*\0*\0/\0"s},
        {"\0NewBie\0"s, "\0******\0"s},
        {"n\0e\0w\0b\0i\0e\0s\0"s, "n\0e\0w\0b\0i\0e\0s\0"s},
        {"newbies"s, "newbies"s},
    };
    // Taken by value, since mask() overwrites the bytes.
    for (auto [bytes, masked] : cases)
    {
        newbie.mask (bytes.data(), bytes.size());
        EXPECT_EQ (bytes, masked);
    }
}

TEST (Personal_data_filter, strings_of_a_json_value_are_filtered_and_its_keys_kept)
{
    const auto value = juce::JSON::parse (R"({"newbie": ["/home/newbie/a", 3, {"true": "newbie"}], "level": true})");
    EXPECT_EQ (juce::JSON::toString (newbie.filter (value), true),
               R"({"newbie": ["~/a", 3, {"true": ""}], "level": true})");
}
} // namespace
