#include "Crash_child.h"

#include "sentry_juce/Crash_record.h"
#include "sentry_juce/Minidump_reader.h"

#include <gtest/gtest.h>

using namespace diagnostics;

namespace
{
TEST (Crash_record, a_side_file_reads_back_what_was_written_escapes_included)
{
    Crash_info info;
    info.transaction = "Unhandled Exception std::runtime_error: two\nlines \\ and\r";
    info.release = "2.1.2373";
    info.environment = "staging";
    info.time = "2026-01-02T03:04:05Z";
    info.log_path = "/tmp/a=b/ORVN.log";
    info.attempts = 3;
    const auto read = parse_crash_info (format_crash_info (info));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->transaction, info.transaction);
    EXPECT_EQ (read->release, info.release);
    EXPECT_EQ (read->environment, info.environment);
    EXPECT_EQ (read->time, info.time);
    EXPECT_EQ (read->log_path, info.log_path);
    EXPECT_EQ (read->attempts, 3);
}

TEST (Crash_record, a_side_file_with_a_missing_repeated_unknown_or_bad_value_is_refused)
{
    const juce::String good =
        "transaction=CRASH!\nrelease=1\nenvironment=\ntime=2026-01-02T03:04:05Z\nlog=/l\nattempts=0\n";
    ASSERT_TRUE (parse_crash_info (good).has_value());
    const std::pair<const char*, juce::String> cases[] = {
        {"missing key", good.replace ("release=1\n", "")},
        {"repeated key", good + "release=2\n"},
        {"unknown key", good + "colour=red\n"},
        {"line without equals", good + "garbage\n"},
        {"bad escape", good.replace ("CRASH!", "CRASH\\x")},
        {"bad time", good.replace ("2026-01-02T03:04:05Z", "yesterday")},
        {"bad attempts", good.replace ("attempts=0", "attempts=-1")},
        {"huge attempts", good.replace ("attempts=0", "attempts=99999999999")},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases)
        EXPECT_FALSE (parse_crash_info (text).has_value()) << name;

    const auto bytes = good.toStdString();
    ASSERT_TRUE (read_crash_info (bytes.data(), bytes.size()).has_value());
    for (const auto& broken :
         {bytes + std::string ("\xf0", 1), bytes.substr (0, 20) + std::string (1, '\0') + bytes.substr (20)})
        EXPECT_FALSE (read_crash_info (broken.data(), broken.size()).has_value());
    EXPECT_EQ (text_of_bytes ("ok \xf0\x28", 5), "ok ?(");
}

TEST (Crash_record, bytes_that_are_not_strict_utf8_become_text_with_question_marks)
{
    const struct
    {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"\x43\xc0\xa8\x0d\xc0\xa8\xc0\x80\x10\x0d\x0d\x0d", "C??\r????\x10\r\r\r"},
        {"a\xc0\xaf"
         "b",
         "a??b"}, // overlong '/'
        {"a\xe0\x80\xaf"
         "b",
         "a???b"}, // overlong, three bytes
        {"a\xf0\x80\x80\xaf"
         "b",
         "a????b"}, // overlong, four bytes
        {"a\xed\xa0\x80"
         "b",
         "a???b"}, // a surrogate
        {"a\xf4\x90\x80\x80"
         "b",
         "a????b"},           // past U+10FFFF
        {"a\xe2\x82", "a??"}, // cut short
        {"\x80\xbf", "??"},   // continuations alone
        {"\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e", "\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e"},
    };
    for (const auto& c : cases)
    {
        const auto text = text_of_bytes (c.bytes.data(), c.bytes.size());
        const auto expected = juce::String::fromUTF8 (c.text);
        EXPECT_EQ (text, expected) << c.text;
        EXPECT_EQ (text.substring (1), expected.substring (1)) << c.text;
    }
}

TEST (Crash_record, utc_times_are_formatted_without_the_c_library)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1704067199, "2023-12-31T23:59:59Z"},
        {4102444799, "2099-12-31T23:59:59Z"},
        {-5, "1970-01-01T00:00:00Z"},
    };
    for (const auto& [seconds, expected] : cases)
    {
        char text[21];
        format_utc_time (seconds, text);
        EXPECT_STREQ (text, expected);
        EXPECT_TRUE (is_utc_time (text));
    }
}

TEST (Minidump_reader, every_truncation_or_bit_flip_of_a_real_dump_is_read_safely)
{
    ORVN_SKIP_CRASHING_CHILDREN();
    orvn_test::Temporary_home home;
    ASSERT_TRUE (orvn_test::run_crash_child ("null_write", home.get()).signalled);
    const auto records = list_crash_records (orvn_test::crash_folder_of (home.get()));
    ASSERT_EQ (records.size(), 1);
    juce::MemoryBlock data;
    ASSERT_TRUE (records[0].dump.loadFileAsData (data));
    const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
    ASSERT_TRUE (read_minidump (bytes, data.getSize()).has_value());

    // The streams we rely on lie in the first part; a dump cut before its end is refused
    // as long as a stream it needs is cut.
    for (std::size_t length = 0; length < 1024; ++length)
        EXPECT_FALSE (read_minidump (bytes, length).has_value()) << length;
    std::vector<std::uint8_t> copy (bytes, bytes + data.getSize());
    for (std::size_t at = 0; at < 200; ++at)
    {
        copy[at] ^= 0xff;
        read_minidump (copy.data(), copy.size()); // must not read outside the data
        copy[at] ^= 0xff;
    }
}
} // namespace
