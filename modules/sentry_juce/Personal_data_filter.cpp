/*
 * Removes a user's home path and names from text by trying every stored pattern at every byte
 * position. The constructor and of_this_user() fill two fixed lists through add(); the const
 * functions afterwards only read them. filter() closes the gaps and may shorten the text, while
 * mask() overwrites matches and moves nothing; both share matches() and the same word-boundary
 * tests. Homes are tried before names, so a user name inside the home path goes with that path.
 * The overloads for strings and JSON values all end in the in-place byte filter.
 */
#include "Personal_data_filter.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace diagnostics
{
namespace
{
    // Folds ASCII letters only, so the bytes of an accented letter must match exactly even where
    // case is ignored.
    char lower (char c) noexcept
    {
        return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c;
    }

    // Letters, digits and the bytes of non-ASCII characters.
    bool is_word (char c) noexcept
    {
        // Where char is signed, bytes from 0x80 up are negative and would fail the last test
        // without this cast.
        const auto u = static_cast<unsigned char> (c);
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
    }

    // A folder name goes on with these too: "/home/ann.old" is not "/home/ann".
    bool is_path_word (char c) noexcept
    {
        // '/' is left out on purpose: in "/home/ann/x" it ends the folder name, so the home
        // matches there.
        return is_word (c) || c == '.' || c == '_' || c == '-';
    }

    // Whether pattern stands at text[at], its bytes `stride` apart (2: as UTF-16 units
    // whose high bytes are zero).
    bool matches (const char* text,
                  std::size_t length,
                  std::size_t at,
                  const char* pattern,
                  std::size_t pattern_length,
                  std::size_t stride,
                  bool any_case) noexcept
    {
        // An empty pattern would match everywhere. The bound counts whole units: 4 characters at
        // stride 2 need 8 bytes from `at`, which also keeps the high-byte read below inside the
        // buffer.
        if (pattern_length == 0 || at + pattern_length * stride > length)
            return false;
        for (std::size_t i = 0; i < pattern_length; ++i)
        {
            const char c = text[at + i * stride];
            if (any_case ? lower (c) != lower (pattern[i]) : c != pattern[i])
                return false;
            if (stride == 2 && text[at + i * stride + 1] != 0)
                return false;
        }
        return true;
    }

    // The character before at and the one after the match, as the same kind of unit.
    char unit_before (const char* text, std::size_t at, std::size_t stride) noexcept
    {
        // '\0' stands for "no such neighbour" and is no word character, so a match at the very
        // start of the buffer counts as bounded.
        return at >= stride && (stride == 1 || text[at - 1] == 0) ? text[at - stride] : '\0';
    }

    char unit_after (const char* text, std::size_t length, std::size_t end, std::size_t stride) noexcept
    {
        // The length test comes first, as at stride 2 the high byte at end + 1 is read too.
        return end + stride <= length && (stride == 1 || text[end + 1] == 0) ? text[end] : '\0';
    }
} // namespace

Personal_data_filter::Personal_data_filter (const juce::String& home, const juce::StringArray& user_names)
{
    // Without its trailing slash "/home/ann/" also matches where the path ends, and "/" becomes
    // empty, which add() drops.
    add (homes, home_count, max_homes, home.trimCharactersAtEnd ("/"));
    for (const auto& name : user_names)
        add (names, name_count, max_names, name.trim());
}

// Silently skips text that is empty, longer than a slot or already listed, and everything once the
// list is full. The duplicate test matters because $USER and $LOGNAME are often equal and would
// take two slots.
void Personal_data_filter::add (Text* list, std::size_t& count, std::size_t max, const juce::String& text)
{
    const auto bytes = text.toStdString();
    if (bytes.empty() || bytes.size() > capacity || count == max)
        return;
    for (std::size_t i = 0; i < count; ++i)
        if (std::string (list[i].bytes.data(), list[i].length) == bytes)
            return;
    // No terminator is stored, so a text of exactly `capacity` bytes fits; readers must go by
    // `length`.
    std::copy (bytes.begin(), bytes.end(), list[count].bytes.begin());
    list[count].length = bytes.size();
    ++count;
}

Personal_data_filter Personal_data_filter::of_this_user()
{
    juce::String home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    juce::StringArray user_names{juce::SystemStats::getEnvironmentVariable ("USER", {}),
                                 juce::SystemStats::getEnvironmentVariable ("LOGNAME", {})};
    Personal_data_filter result (home, user_names);
    // The entry lies in storage owned by the C library, so its fields are copied into the result
    // at once. Without an entry the environment's values stand alone.
    if (const auto* entry = ::getpwuid (::getuid()))
    {
        if (entry->pw_dir != nullptr)
            result.add (
                result.homes, result.home_count, max_homes, juce::String (entry->pw_dir).trimCharactersAtEnd ("/"));
        if (entry->pw_name != nullptr)
            result.add (result.names, result.name_count, max_names, juce::String (entry->pw_name));
        // The full name is the part before the first comma: "Ann Lee,Room 4" gives "Ann Lee".
        if (entry->pw_gecos != nullptr)
            result.add (result.names,
                        result.name_count,
                        max_names,
                        juce::String::fromUTF8 (entry->pw_gecos).upToFirstOccurrenceOf (",", false, false).trim());
    }
    return result;
}

// Reads at `at` and writes at `out` in the same buffer. Each step writes at most one byte and
// consumes at least one, so `out` never passes `at` and no unread byte is lost. With the home
// "/home/ann", the 11 bytes "/home/ann/x" become "~/x" and 3 is returned.
std::size_t Personal_data_filter::filter (char* text, std::size_t length) const noexcept
{
    std::size_t out = 0;
    for (std::size_t at = 0; at < length;)
    {
        bool replaced = false;
        for (std::size_t h = 0; h < home_count && !replaced; ++h)
        {
            const auto& home = homes[h];
            // The left neighbour is the last byte written, the right one is still unread input.
            // "/home/ann.old" stays whole because '.' continues a folder name.
            if (matches (text, length, at, home.bytes.data(), home.length, 1, false) &&
                !is_path_word (out > 0 ? text[out - 1] : '\0') &&
                !is_path_word (unit_after (text, length, at + home.length, 1)))
            {
                text[out++] = '~';
                at += home.length;
                replaced = true;
            }
        }
        for (std::size_t n = 0; n < name_count && !replaced; ++n)
        {
            const auto& name = names[n];
            // Nothing is put in the name's place: "by Ann, ok" becomes "by , ok". The boundary
            // here is is_word, not is_path_word, so "ann_old" loses "ann" while "annex" is kept.
            if (matches (text, length, at, name.bytes.data(), name.length, 1, true) &&
                !is_word (out > 0 ? text[out - 1] : '\0') && !is_word (unit_after (text, length, at + name.length, 1)))
            {
                at += name.length;
                replaced = true;
            }
        }
        if (!replaced)
            text[out++] = text[at++];
    }
    return out;
}

// Goes over the buffer once per encoding. `at` advances by single bytes even at stride 2, so
// UTF-16 text starting at an odd offset is found as well.
void Personal_data_filter::mask (char* bytes, std::size_t length) const noexcept
{
    for (std::size_t stride = 1; stride <= 2; ++stride)
        for (std::size_t at = 0; at < length; ++at)
        {
            std::size_t masked = 0;
            for (std::size_t h = 0; h < home_count && masked == 0; ++h)
                if (matches (bytes, length, at, homes[h].bytes.data(), homes[h].length, stride, false) &&
                    !is_path_word (unit_before (bytes, at, stride)) &&
                    !is_path_word (unit_after (bytes, length, at + homes[h].length * stride, stride)))
                    masked = homes[h].length;
            for (std::size_t n = 0; n < name_count && masked == 0; ++n)
                if (matches (bytes, length, at, names[n].bytes.data(), names[n].length, stride, true) &&
                    !is_word (unit_before (bytes, at, stride)) &&
                    !is_word (unit_after (bytes, length, at + names[n].length * stride, stride)))
                    masked = names[n].length;
            // At stride 2 only the low bytes change: 61 00 6E 00 becomes 2A 00 2A 00, still valid
            // UTF-16.
            for (std::size_t i = 0; i < masked; ++i)
                bytes[at + i * stride] = '*';
        }
}

std::string Personal_data_filter::filter (std::string bytes) const
{
    // The inner call picks the in-place overload; resize then cuts off the stale bytes behind the
    // new end.
    bytes.resize (filter (bytes.data(), bytes.size()));
    return bytes;
}

// Recurses through arrays and objects, so strings at any depth are filtered.
juce::var Personal_data_filter::filter (const juce::var& value) const
{
    if (value.isString())
        return filter (value.toString());
    if (const auto* list = value.getArray())
    {
        juce::Array<juce::var> result;
        for (const auto& item : *list)
            result.add (filter (item));
        return result;
    }
    if (auto* object = value.getDynamicObject())
    {
        // Copies of a var share one DynamicObject, so writing into the given one would change the
        // caller's value. The returned var takes over the new object by reference count.
        auto* result = new juce::DynamicObject();
        for (const auto& property : object->getProperties())
            result->setProperty (property.name, filter (property.value));
        return juce::var (result);
    }
    // Numbers, booleans and empty values hold no text and pass through.
    return value;
}

juce::String Personal_data_filter::filter (const juce::String& text) const
{
    const auto bytes = filter (text.toStdString());
    return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
}
} // namespace diagnostics
