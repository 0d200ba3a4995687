/*
 * Checks a guard that tells whether the elements of an XML text nest no deeper than a limit, with
 * small texts and one huge one.
 */
#include "AnalogEQ/Source/DSP/XmlNestingGuard.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Nesting_case
{
    const char* text;
    int max_depth;
    bool within;
};

class Xml_nesting_guard : public ::testing::TestWithParam<Nesting_case>
{
};

TEST_P (Xml_nesting_guard, measures_element_depth)
{
    const auto& c = GetParam();
    EXPECT_EQ (AnalogEQ::xmlNestingWithin (c.text, c.max_depth), c.within) << c.text;
}

// A self-closing element adds no level: c written so inside a and b is within 2, but with a
// separate end tag it is not. Tags inside attribute values, comments and CDATA do not count, and
// an element cut off by the end of the text does.
INSTANTIATE_TEST_SUITE_P (
    Eq_state,
    Xml_nesting_guard,
    ::testing::Values (
        Nesting_case{"<?xml version=\"1.0\"?>\r\n<STATE><PARAM id=\"post\" value=\"0\"/></STATE>", 2, true},
        Nesting_case{"<STATE><PARAM id=\"post\" value=\"0\"></PARAM></STATE>", 1, false},
        Nesting_case{"<a><b><c/></b></a>", 2, true},
        Nesting_case{"<a><b><c></c></b></a>", 2, false},
        Nesting_case{"<a x=\"/>\"><a x='/>'><a/></a></a>", 2, true},
        Nesting_case{"<a x=\"/>\"><a x='/>'><a></a></a></a>", 2, false},
        Nesting_case{"<a><!-- <b><c><d> --></a>", 1, true},
        Nesting_case{"<a><![CDATA[<b><c><d>]]></a>", 1, true},
        Nesting_case{"<!DOCTYPE a><a></a>", 1, true},
        Nesting_case{"no markup at all", 0, true},
        Nesting_case{"<a><b", 1, false}));

TEST (Xml_nesting_guard, refuses_deep_nesting_without_recursing)
{
    std::string text;
    for (int i = 0; i < 1000000; ++i)
        text += "<a>";
    // A million open elements against a limit of 64.
    EXPECT_FALSE (AnalogEQ::xmlNestingWithin (text, 64));
}
} // namespace
