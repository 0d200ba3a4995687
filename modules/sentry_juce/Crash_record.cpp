/*
 * Turns the facts of a crash into the text of its side file and back, and lists the records in a
 * folder. Each of six keys has one "key=value" line, with values escaped so that a line break
 * can't start a new line. Reading is strict: one bad line, a missing key or a malformed time
 * discards the whole. format_utc_time and escape_value also serve the crash handler, which writes
 * the same format by itself.
 */
#include "Crash_record.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "zk_utils/Strict_utf8.h"

namespace diagnostics
{
namespace
{
    // A key's position is its case in parse_crash_info's switch and its bit in seen, so the order
    // here and there must match.
    const char* const keys[] = {"transaction", "release", "environment", "time", "log", "attempts"};

    bool unescape (const juce::String& text, juce::String& value)
    {
        juce::String result;
        for (auto at = text.getCharPointer(); !at.isEmpty();)
        {
            const auto c = at.getAndAdvance();
            if (c != '\\')
            {
                result << juce::String::charToString (c);
                continue;
            }
            // A backslash at the very end reads the closing null here and is refused like an
            // unknown escape, before the loop could step past the end.
            const auto next = at.getAndAdvance();
            if (next == '\\')
                result << "\\";
            else if (next == 'n')
                result << "\n";
            else if (next == 'r')
                result << "\r";
            else
                return false;
        }
        value = result;
        return true;
    }
} // namespace

juce::String text_of_bytes (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    const auto length = static_cast<int> (std::min<std::size_t> (size, std::numeric_limits<int>::max()));
    if (zk::is_strict_utf8 (bytes, static_cast<std::size_t> (length)))
        return juce::String::fromUTF8 (bytes, length);
    // When the bytes are not valid UTF-8, those above 0x7f each turn into '?': "caf" followed by
    // 0xE9 gives "caf?".
    std::string plain (bytes, static_cast<std::size_t> (length));
    for (auto& c : plain)
        if (static_cast<unsigned char> (c) > 0x7f)
            c = '?';
    return juce::String (plain);
}

std::optional<Crash_info> read_crash_info (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    // A null byte would cut the string short unnoticed, so it is refused. The limit of 1 MiB also
    // keeps the size within int for the cast below.
    if (size > 1024 * 1024 || !zk::is_strict_utf8 (bytes, size) ||
        std::find (bytes, bytes + size, '\0') != bytes + size)
        return std::nullopt;
    return parse_crash_info (juce::String::fromUTF8 (bytes, static_cast<int> (size)));
}

juce::String escape_value (const juce::String& value)
{
    // Backslashes go first. Otherwise the backslash added for a line break would itself be
    // doubled, and reading would give back a backslash and an n.
    return value.replace ("\\", "\\\\").replace ("\r", "\\r").replace ("\n", "\\n");
}

juce::String format_crash_info (const Crash_info& info)
{
    juce::String text;
    text << "transaction=" << escape_value (info.transaction) << "\n"
         << "release=" << escape_value (info.release) << "\n"
         << "environment=" << escape_value (info.environment) << "\n"
         << "time=" << escape_value (info.time) << "\n"
         << "log=" << escape_value (info.log_path) << "\n"
         << "attempts=" << info.attempts << "\n";
    return text;
}

std::optional<Crash_info> parse_crash_info (const juce::String& text)
{
    Crash_info info;
    unsigned seen = 0;
    juce::StringArray lines;
    lines.addLines (text);
    for (const auto& line : lines)
    {
        if (line.isEmpty())
            continue;
        const auto equals = line.indexOfChar ('=');
        // No '=' gives -1 and an empty key gives 0. Only the first '=' divides the line, so a
        // value may contain more.
        if (equals <= 0)
            return std::nullopt;
        const auto key = line.substring (0, equals);
        juce::String value;
        if (!unescape (line.substring (equals + 1), value))
            return std::nullopt;
        const auto index =
            static_cast<unsigned> (std::find (std::begin (keys), std::end (keys), key) - std::begin (keys));
        // "time" has index 3 and so bit 8, and a second "time" line finds that bit set; an unknown
        // key gets index 6. Both are refused.
        if (index >= std::size (keys) || (seen & (1u << index)) != 0)
            return std::nullopt;
        seen |= 1u << index;
        switch (index)
        {
        case 0:
            info.transaction = value;
            break;
        case 1:
            info.release = value;
            break;
        case 2:
            info.environment = value;
            break;
        case 3:
            info.time = value;
            break;
        case 4:
            info.log_path = value;
            break;
        default:
            // Six digits, at most 999999, fit an int. containsOnly accepts an empty string, hence
            // the separate test.
            if (value.isEmpty() || !value.containsOnly ("0123456789") || value.length() > 6)
                return std::nullopt;
            info.attempts = value.getIntValue();
        }
    }
    if (seen != (1u << std::size (keys)) - 1 || !is_utc_time (info.time))
        return std::nullopt;
    return info;
}

// Allocates nothing, since the signal handler calls it. A time before 1970 becomes the first
// second of 1970.
void format_utc_time (std::int64_t seconds, char (&text)[21]) noexcept
{
    if (seconds < 0)
        seconds = 0;
    auto days = seconds / 86400;
    const auto rest = seconds % 86400;
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    days += 719468;
    // Years are counted from 1 March, so a leap day comes last. For 29 February 2000, days is
    // 11016 + 719468 = 730484: era 4, day_of_era 146096, year_of_era 399, day_of_year 365 and
    // month_index 11 give day 29, month 2 and year 1999, which is then raised to 2000.
    const auto era = days / 146097;
    const auto day_of_era = days - era * 146097;
    const auto year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    auto year = year_of_era + era * 400;
    const auto day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const auto month_index = (5 * day_of_year + 2) / 153;
    const auto day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const auto month = month_index < 10 ? month_index + 3 : month_index - 9;
    if (month <= 2)
        ++year;

    auto put = [&text] (int at, std::int64_t value, int digits)
    {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<char> ('0' + value % 10);
    };
    put (0, year % 10000, 4);
    text[4] = '-';
    put (5, month, 2);
    text[7] = '-';
    put (8, day, 2);
    text[10] = 'T';
    put (11, rest / 3600, 2);
    text[13] = ':';
    put (14, rest / 60 % 60, 2);
    text[16] = ':';
    put (17, rest % 60, 2);
    text[19] = 'Z';
    text[20] = 0;
}

// Checks the shape only, not whether the month or hour is in range.
bool is_utc_time (const juce::String& text)
{
    if (text.length() != 20)
        return false;
    const char* pattern = "dddd-dd-ddTdd:dd:ddZ";
    for (int i = 0; i < 20; ++i)
    {
        const auto c = text[i];
        if (pattern[i] == 'd' ? (c < '0' || c > '9') : c != static_cast<juce::juce_wchar> (pattern[i]))
            return false;
    }
    return true;
}

juce::Array<Crash_record> list_crash_records (const juce::File& folder)
{
    std::vector<std::pair<juce::Time, Crash_record>> found;
    for (const auto& dump : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + dump_extension))
    {
        const auto info = dump.withFileExtension (info_extension);
        if (info.existsAsFile())
            found.push_back ({dump.getLastModificationTime(), Crash_record{dump, info}});
    }
    // Newest first, with the file name deciding between equal times so that the order is definite.
    // The times were read once above, so the comparison can't change in the middle of the sort.
    std::stable_sort (found.begin(),
                      found.end(),
                      [] (const auto& a, const auto& b)
                      {
                          if (a.first != b.first)
                              return a.first > b.first;
                          return a.second.dump.getFileName() < b.second.dump.getFileName();
                      });
    juce::Array<Crash_record> records;
    for (const auto& entry : found)
        records.add (entry.second);
    return records;
}
} // namespace diagnostics
