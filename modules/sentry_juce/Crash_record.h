#pragma once

#include <cstdint>
#include <optional>

#include <juce_core/juce_core.h>

namespace diagnostics
{
// The side file written next to each "<uuid>.dmp": one "key=value" line per fact, values
// escaped so that they hold no line break.
struct Crash_info
{
    juce::String transaction;
    juce::String release;
    juce::String environment;
    juce::String time; // UTC, "YYYY-MM-DDThh:mm:ssZ"
    juce::String log_path;
    int attempts = 0;
};

juce::String format_crash_info (const Crash_info& info);
// Reads a side file's bytes; text that is not valid UTF-8 is refused.
std::optional<Crash_info> read_crash_info (const void* data, std::size_t size);
// Nothing for a text that lacks a key, repeats one, has an unknown one or a bad value.
std::optional<Crash_info> parse_crash_info (const juce::String& text);

// Bytes from outside as text: strict UTF-8 as it is, anything else with every byte above
// 0x7f replaced by "?" (JUCE's string functions would read past a broken or overlong
// sequence).
juce::String text_of_bytes (const void* data, std::size_t size);

// Backslash, carriage return and line feed escaped as \\, \r and \n.
juce::String escape_value (const juce::String& value);

// "YYYY-MM-DDThh:mm:ssZ" plus a terminating zero, without the C library, so that the
// signal handler may call it.
void format_utc_time (std::int64_t seconds_since_epoch, char (&text)[21]) noexcept;
bool is_utc_time (const juce::String& text);

// One crash record in the crash folder.
struct Crash_record
{
    juce::File dump;
    juce::File info;
    juce::String id() const { return dump.getFileNameWithoutExtension(); }
};

inline constexpr const char* dump_extension = ".dmp";
inline constexpr const char* info_extension = ".info";

// The records of the folder, newest first (by the dump's modification time). A dump
// without a side file is left out: its writing did not finish.
juce::Array<Crash_record> list_crash_records (const juce::File& folder);
} // namespace diagnostics
