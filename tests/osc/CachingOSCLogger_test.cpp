/*
 * Checks a logger that keeps a bounded list of time-stamped lines, and checkOSCType, which writes
 * to it when a message argument fails the check. Each logger gets a fixed clock, so whole lines
 * can be compared. A reader either takes a copy with copyLines or passes its own deque to
 * copyLinesIfChanged, which tells whether it was refreshed. One test reads while four threads
 * write; the type checks run from a table of cases.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvn_osc/CachingOSCLogger.h"
#include "orvn_osc/checkOSCType.h"

namespace
{
// 4 March 2024, 09:05:03 UTC; the tests run with TZ=UTC.
CachingOSCLogger::Clock fixed_clock()
{
    // juce::Time counts months from 0, so 2 is March; the final false means the fields are UTC and
    // not local time.
    return [] { return juce::Time (2024, 2, 4, 9, 5, 3, 0, false); };
}

TEST (CachingOSCLogger, a_line_carries_the_time_then_the_message)
{
    CachingOSCLogger logger (fixed_clock());
    logger.log ("OSC Format Error");
    ASSERT_EQ (logger.copyLines().size(), 1u);
    EXPECT_EQ (logger.copyLines().front(), "[4 Mar 2024 9:05:03] OSC Format Error");
}

TEST (CachingOSCLogger, the_three_overloads_and_odd_messages_stand_in_the_line_as_given)
{
    CachingOSCLogger logger (fixed_clock());
    // The calls go through the base class with a literal, a juce::String and a std::string; text
    // in braces must come out untouched.
    OSCLogger& as_interface = logger;
    as_interface.log ("literal {time}");
    as_interface.log (juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f {message}")));
    as_interface.log (std::string());
    const auto lines = logger.copyLines();
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[0], "[4 Mar 2024 9:05:03] literal {time}");
    EXPECT_EQ (lines[1], "[4 Mar 2024 9:05:03] gr\xc3\xbc\xc3\x9f {message}");
    EXPECT_EQ (lines[2], "[4 Mar 2024 9:05:03] ");
}

TEST (CachingOSCLogger, holds_41_lines_and_the_42nd_drops_the_first)
{
    CachingOSCLogger logger (fixed_clock());
    for (int i = 0; i < 41; ++i)
        logger.log (std::to_string (i));
    auto lines = logger.copyLines();
    ASSERT_EQ (lines.size(), 41u);
    EXPECT_EQ (lines.front(), "[4 Mar 2024 9:05:03] 0");

    logger.log ("41");
    lines = logger.copyLines();
    ASSERT_EQ (lines.size(), 41u);
    EXPECT_EQ (lines.front(), "[4 Mar 2024 9:05:03] 1");
    EXPECT_EQ (lines.back(), "[4 Mar 2024 9:05:03] 41");
}

TEST (CachingOSCLogger, the_reader_sees_the_empty_log_once_then_only_after_a_new_line)
{
    CachingOSCLogger logger (fixed_clock());
    // Starting with a filled deque shows that the first copy replaces old content even though
    // nothing was logged.
    std::deque<std::string> seen{"stale"};
    EXPECT_TRUE (logger.copyLinesIfChanged (seen));
    EXPECT_TRUE (seen.empty());
    EXPECT_FALSE (logger.copyLinesIfChanged (seen));

    logger.log ("x");
    EXPECT_TRUE (logger.copyLinesIfChanged (seen));
    EXPECT_EQ (seen.size(), 1u);
}

TEST (CachingOSCLogger, concurrent_writers_and_a_reader_keep_the_bound)
{
    CachingOSCLogger logger (fixed_clock());
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back (
            [&logger, w]
            {
                // Four writers make 2,000 lines, far past the bound, so the final count has to be
                // exactly 41.
                for (int i = 0; i < 500; ++i)
                    logger.log ("writer " + std::to_string (w));
            });
    std::deque<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        logger.copyLinesIfChanged (seen);
        EXPECT_LE (seen.size(), 41u);
    }
    // Joined before the last count, and before the logger that the writers hold by reference is
    // destroyed.
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ (logger.copyLines().size(), 41u);
}

struct Type_check_case
{
    // This also becomes part of the test's name, so it takes letters, digits and underscores only,
    // and must not repeat.
    const char* name;
    int index;
    char type;
    bool expected;
    const char* expected_line; // nullptr: nothing logged
};

void PrintTo (const Type_check_case& c, std::ostream* out)
{
    *out << c.name;
}

class checkOSCType_cases : public ::testing::TestWithParam<Type_check_case>
{
};

TEST_P (checkOSCType_cases, accepts_the_tag_or_logs_why_not)
{
    const auto& c = GetParam();
    CachingOSCLogger logger (fixed_clock());
    // Argument 0 is a float and argument 1 an int32, so index 2 is the first one past the end.
    juce::OSCMessage message ("/x", 1.5f, (juce::int32)7);

    EXPECT_EQ (checkOSCType (message, logger, c.index, c.type), c.expected);
    const auto lines = logger.copyLines();
    if (c.expected_line == nullptr)
        EXPECT_TRUE (lines.empty());
    else
    {
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_EQ (lines.front(), std::string ("[4 Mar 2024 9:05:03] ") + c.expected_line);
    }
}

// The logged text gives the expected tag as its character code: 'i' is 105 and 's' is 115.
INSTANTIATE_TEST_SUITE_P (
    checkOSCType,
    checkOSCType_cases,
    ::testing::Values (
        Type_check_case{"matching_float", 0, 'f', true, nullptr},
        Type_check_case{"matching_int", 1, 'i', true, nullptr},
        Type_check_case{"float_where_int_expected", 0, 'i', false, "invalid OSC message: argument 0 of /x must be 105"},
        Type_check_case{
            "int_where_string_expected", 1, 's', false, "invalid OSC message: argument 1 of /x must be 115"},
        Type_check_case{
            "index_past_the_end", 2, 'i', false, "invalid OSC message: not enough arguments supplied for /x"}),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
