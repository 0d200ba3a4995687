/*
 * Pins down how Timecode converts to and from text, seconds and OSC arguments, and how Vector
 * converts to and from OSC arguments. The text and seconds tests compare through toString, so they
 * rely on its format of at least two digits per field. The OSC tests write a value after an
 * unrelated first argument and read it back at an index, where the return value is the number of
 * arguments taken, or 0 for a refusal that must leave the target untouched.
 */
#include <gtest/gtest.h>

#include <limits>

#include "orvn_osc/Timecode.h"
#include "orvn_osc/Vector.h"

namespace
{
using orvn::Timecode;
using orvn::Vector;

struct Text_case
{
    // Both members point at string literals, which outlive the tests; text built at run time would
    // dangle here.
    const char* text;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Text_case. Without it a failure would show the struct's raw bytes.
void PrintTo (const Text_case& c, std::ostream* out)
{
    *out << '"' << c.text << "\" -> " << c.expected;
}

// Holds no state; it ties the test body to the table, so that each row runs and fails as a test of
// its own.
class Timecode_fromString : public ::testing::TestWithParam<Text_case>
{
};

TEST_P (Timecode_fromString, reads_fields_from_the_end_like_a_lenient_integer_parse)
{
    EXPECT_EQ (Timecode::fromString (GetParam().text).toString(), GetParam().expected);
}

// Fields fill from the right, so a fifth one pushes out the first: 1:2:3:4:5 gives 02:03:04:05.
// Each number then keeps its low 8 bits: 2147483903 is 2^31 + 255 and gives 255. The long rows of
// nines are one less than a power of ten divisible by 256, hence 255, and 1 when negated.
INSTANTIATE_TEST_SUITE_P (Timecode,
                          Timecode_fromString,
                          ::testing::Values (Text_case{"", "00:00:00:00"},
                                             Text_case{":::", "00:00:00:00"},
                                             Text_case{"1:2:3:4", "01:02:03:04"},
                                             Text_case{"1:2:3:4:5", "02:03:04:05"},
                                             Text_case{"12:34", "00:00:12:34"},
                                             Text_case{"5", "00:00:00:05"},
                                             Text_case{" 9", "00:00:00:09"},
                                             Text_case{"1::3", "00:01:00:03"},
                                             Text_case{"7a", "00:00:00:07"},
                                             Text_case{"x", "00:00:00:00"},
                                             Text_case{"+8", "00:00:00:08"},
                                             Text_case{"256", "00:00:00:00"},
                                             Text_case{"-1", "00:00:00:255"},
                                             Text_case{"2147483903", "00:00:00:255"},
                                             // Past the range of int: only the low 8 bits are kept.
                                             Text_case{"99999999999999999999999", "00:00:00:255"},
                                             Text_case{"-99999999999999999999999", "00:00:00:01"}));

// 3725.5 is 3600 + 2 * 60 + 5.5, hence 01:02:05:50. The hours wrap at 256, so 256 hours and 1.25 s
// read 00:00:01:25. In binary 2.3 * 100 comes out just under 230, and plain truncation would give
// 29 hundredths; yet 2.996 must stay at 99, so rounding to the nearest would be wrong too.
TEST (Timecode, seconds_become_hours_minutes_seconds_and_hundredths_clamped_at_zero)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {{3725.5, "01:02:05:50"},
                                                    {205.5, "00:03:25:50"},
                                                    {187.5, "00:03:07:50"},
                                                    {0.0, "00:00:00:00"},
                                                    {-10.0, "00:00:00:00"},
                                                    {nan, "00:00:00:00"},
                                                    {inf, "00:00:00:00"},
                                                    {-inf, "00:00:00:00"},
                                                    {3600.0 * 256 + 1.25, "00:00:01:25"},
                                                    // Hundredths that binary fractions hold only a trifle below.
                                                    {2.3, "00:00:02:30"},
                                                    {0.29, "00:00:00:29"},
                                                    {4.35, "00:00:04:35"},
                                                    {1234.56, "00:20:34:56"},
                                                    {1.5 + 0.8, "00:00:02:30"},
                                                    // Still counted down, never rounded up.
                                                    {2.996, "00:00:02:99"},
                                                    {59.9999, "00:00:59:99"},
                                                    {3599.995, "00:59:59:99"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (Timecode::fromSeconds (seconds).toString(), text) << seconds;
    // Huge values stay defined and within the fields.
    EXPECT_EQ (Timecode::fromSeconds (1.0e30).toString().length(), 11);
    // The last field counts hundredths, so 50 adds half a second: 3600 + 120 + 5 + 0.5.
    EXPECT_DOUBLE_EQ ((Timecode{1, 2, 5, 50}).toSeconds(), 3725.5);
}

TEST (Timecode, every_field_value_survives_the_text_form)
{
    // Two digits are a minimum width, not a limit: a field of 123 is written in full.
    EXPECT_EQ ((Timecode{123, 0, 0, 0}).toString(), "123:00:00:00");
    EXPECT_EQ ((Timecode{10, 0, 59, 24}).toString(), "10:00:59:24");
    for (int value = 0; value < 256; ++value)
    {
        const auto byte = static_cast<uint8_t> (value);
        // Neighbouring fields differ, except the last two at value 0, so a shift by one field
        // would show. At 200 the text is 200:55:200:100.
        const Timecode timecode{byte, static_cast<uint8_t> (255 - value), byte, static_cast<uint8_t> (value / 2)};
        EXPECT_EQ (Timecode::fromString (timecode.toString()), timecode) << timecode.toString();
    }
}

TEST (Timecode, the_osc_form_is_four_int32_and_reads_back_at_its_index)
{
    // The leading float puts the timecode at index 1, so a reader that ignored its index would
    // fail.
    juce::OSCMessage message ("/t", 1.5f);
    const Timecode sent{1, 2, 255, 4};
    sent.toOSC (message);
    // Stops here if arguments are lacking, before message[4] is read.
    ASSERT_EQ (message.size(), 5);
    EXPECT_TRUE (message[1].isInt32() && message[4].isInt32());

    Timecode read;
    EXPECT_EQ (Timecode::fromOSC (read, message, 1), 4);
    EXPECT_EQ (read, sent);
}

TEST (Timecode, fromOSC_keeps_the_low_8_bits_and_refuses_short_or_mistyped_runs)
{
    const Timecode before{9, 9, 9, 9};
    auto out = before;
    // 300 is 256 + 44, so the third field becomes 44; the value is neither clamped nor refused.
    EXPECT_EQ (Timecode::fromOSC (out, juce::OSCMessage ("/t", 1, 2, 300, 4), 0), 4);
    EXPECT_EQ (out.toString(), "01:02:44:04");

    // From index 1 just three arguments remain. The same message also serves for index -1, where
    // the index alone is at fault.
    const juce::OSCMessage three_left ("/t", 0, 1, 2, 3);
    const juce::OSCMessage float_third ("/t", 1, 2, 3.0f, 4);
    // The first element names std::pair so that the list's type can be deduced; the bare braces
    // after it convert to that type.
    for (const auto& [message, index] : {std::pair{three_left, 1}, {float_third, 0}, {three_left, -1}})
    {
        // Reset on each pass, so that a write in one case cannot spoil the next. With float_third
        // two good integers come before the bad argument, which shows up a partial write.
        out = before;
        EXPECT_EQ (Timecode::fromOSC (out, message, index), 0);
        EXPECT_EQ (out, before);
    }
}

TEST (Vector, the_osc_form_is_three_float32_and_an_int_is_not_converted)
{
    juce::OSCMessage message ("/v", 7);
    const Vector sent{3.0f, -1.5f, 0.25f};
    sent.toOSC (message);

    Vector read{9, 9, 9};
    // Three floats follow the int, but the run starting at index 0 begins with the int and is
    // refused.
    EXPECT_EQ (Vector::fromOSC (read, message, 0), 0);
    EXPECT_EQ (read, (Vector{9, 9, 9}));
    // Two floats remain from index 2, one too few.
    EXPECT_EQ (Vector::fromOSC (read, message, 2), 0);
    EXPECT_EQ (Vector::fromOSC (read, message, 1), 3);
    EXPECT_EQ (read, sent);
}
} // namespace
