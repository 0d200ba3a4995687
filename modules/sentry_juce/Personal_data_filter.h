#pragma once

#include <array>
#include <cstddef>
#include <string>

#include <juce_core/juce_core.h>

namespace diagnostics
{
// Takes out of what a report sends whatever names its user: the home folder's path becomes
// "~" and the user's names are removed where they stand as whole words (letters and digits
// around them are part of another word), in any letter case. Built before any crash, so
// that the byte functions can run inside a signal handler: they use no library call and
// allocate nothing.
class Personal_data_filter
{
public:
    Personal_data_filter() = default;
    // home: the home folder ("/" and "" stand for no home); names: the logon and full names.
    Personal_data_filter (const juce::String& home, const juce::StringArray& names);

    // This process's user: $HOME and the password database's home, $USER, $LOGNAME, the
    // password database's logon name and its full name.
    static Personal_data_filter of_this_user();

    juce::String filter (const juce::String& text) const;
    std::string filter (std::string bytes) const;
    // Every string in a JSON value, keys and structure untouched.
    juce::var filter (const juce::var& value) const;

    // In place; returns the new length, never more than the old.
    std::size_t filter (char* text, std::size_t length) const noexcept;
    // Keeps every byte in its place, for binary data: each match, in UTF-8 or in UTF-16
    // (little-endian) code units, is overwritten with '*'.
    void mask (char* bytes, std::size_t length) const noexcept;

private:
    static constexpr std::size_t capacity = 512;
    static constexpr std::size_t max_homes = 2;
    static constexpr std::size_t max_names = 6;

    struct Text
    {
        std::array<char, capacity> bytes{};
        std::size_t length = 0;
    };

    void add (Text* list, std::size_t& count, std::size_t max, const juce::String& text);

    Text homes[max_homes];
    std::size_t home_count = 0;
    Text names[max_names];
    std::size_t name_count = 0;
};
} // namespace diagnostics
