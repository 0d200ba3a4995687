/*
 * Calls readStateText and stateText directly, without the processor's loading and alerts around
 * them. A refused text gives an invalid tree. An accepted one gives a tree with a child for each
 * parameter and usable numbers in it, which replaceState can take as it is. Writing such a tree
 * and reading it back must lose nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AnalogEQ/Source/DSP/EqStateText.h"
#include "Eq_fixture.h"

namespace
{
using namespace eq_test;

std::string with_bytes (const char* text, std::size_t size)
{
    return std::string (text, size);
}

TEST (Unit, state_text_that_is_too_long_unsafe_or_without_an_element_gives_no_state)
{
    Eq_instance eq;
    const auto parameters = eq.processor.getParameters();
    // The tags come on top of the maximum, so this text is 7 + 8 = 15 bytes over the limit and
    // otherwise well-formed.
    const std::string huge = "<STATE>" + std::string (AnalogEQ::maxStateTextBytes, ' ') + "</STATE>";
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not XML", "EQ settings"},
        {"document type", "<!DOCTYPE STATE [<!ENTITY a \"aa\">]><STATE/>"},
        {"processing instruction", "<STATE><?x y?></STATE>"},
        {"bad UTF-8", with_bytes ("<STATE a=\"\xff\xfe\"/>", 16)},
        {"too long", huge},
        {"deep", std::string (200, '<')},
        {"unclosed", "<STATE><PARAM id=\"EQ Gain Band 30\" value=\"6\"/>"},
    };
    for (const auto& [name, text] : cases)
        EXPECT_FALSE (AnalogEQ::readStateText (text, parameters).isValid()) << name;
}

TEST (Unit, a_read_state_holds_every_parameter_with_broken_values_at_their_default_and_others_clamped)
{
    Eq_instance eq;
    const auto tree = AnalogEQ::readStateText (R"(<?xml version="1.0" encoding="UTF-8"?>
<OTHER><PARAM id="EQ Gain Band 30" value="nan"/><PARAM id="EQ Gain Band 40" value="99"/>
<PARAM id="EQ Frequency Band 10" value="-inf"/><PARAM id="EQ Q Band 20" value="0.25"/></OTHER>)",
                                               eq.processor.getParameters());
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "OTHER");
    // The text names only four parameters. The others are added with their defaults, as the
    // model's 2 below shows.
    EXPECT_EQ (tree.getNumChildren(), int (eq.processor.getParameters().size()));
    const auto value_of = [&] (const char* id)
    { return double (tree.getChildWithProperty ("id", id).getProperty ("value")); };
    EXPECT_EQ (value_of ("EQ Gain Band 30"), 0.0);
    EXPECT_EQ (value_of ("EQ Gain Band 40"), 15.0);
    EXPECT_NEAR (value_of ("EQ Frequency Band 10"), 100.0, 1e-3);
    EXPECT_EQ (value_of ("EQ Q Band 20"), 0.25);
    EXPECT_EQ (value_of ("EQ Model"), 2.0);
}

TEST (Unit, a_child_of_any_type_that_names_a_parameter_is_repaired_too_as_the_tree_state_reads_it)
{
    Eq_instance eq;
    // Two children name the same gain. The later one wins in the tree state, so the result is 0,
    // the default put in place of nan, and not the 3 before it. A repair limited to PARAM children
    // would let the nan through.
    const auto tree = AnalogEQ::readStateText (R"(<STATE><PARAM id="EQ Gain Band 30" value="3"/>
<OTHER id="EQ Gain Band 30" value="nan"/><OTHER id="EQ Q Band 10" value="inf"/></STATE>)",
                                               eq.processor.getParameters());
    ASSERT_TRUE (tree.isValid());
    eq.parameters->replaceState (tree);
    for (auto* parameter : eq.processor.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
    EXPECT_EQ (eq.get ("EQ Gain Band 30"), 0.0f);
    EXPECT_EQ (eq.get ("EQ Q Band 10"), 0.5f);
}

TEST (Unit, a_value_given_as_text_is_stored_as_the_number_read_from_it_for_the_tree_state_to_take)
{
    // The framework's own reader overflows an int on exponents like these (and in practice
    // reads the last one as 0.1): it must never see them.
    Eq_instance eq;
    // The first exponent has a hundred digits, yet zero times any power of ten is 0. The second is
    // -(2^32 + 1), which wraps to -1 in 32 bits; its true result is too small for a double and
    // becomes 0.
    const std::pair<std::string, double> cases[] = {
        {"0e" + std::string (98, '2') + "30", 0.0},
        {"1e-4294967297", 0.0},
        {" 2.5 ", 2.5},
        {"-3", -3.0},
    };
    for (const auto& [text, number] : cases)
    {
        const auto tree = AnalogEQ::readStateText (
            "<STATE><PARAM id=\"EQ Gain Band 30\" value=\"" + text + "\"/></STATE>", eq.processor.getParameters());
        ASSERT_TRUE (tree.isValid()) << text;
        const auto stored = tree.getChildWithProperty ("id", "EQ Gain Band 30").getProperty ("value");
        // A stored string would be converted again when the tree state takes it, so the type
        // matters as much as the number.
        EXPECT_TRUE (stored.isDouble()) << text;
        EXPECT_EQ (double (stored), number) << text;
        eq.parameters->replaceState (tree);
        EXPECT_EQ (eq.get ("EQ Gain Band 30"), float (number)) << text;
    }
}

TEST (Unit, state_text_is_the_default_xml_format_with_crlf_line_ends_and_an_invalid_tree_gives_none)
{
    Eq_instance eq;
    const auto text = AnalogEQ::stateText (eq.parameters->copyState());
    // The framework's default format leaves a blank line after the declaration.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<STATE"));
    for (int i = text.indexOfChar ('\n'); i >= 0; i = text.indexOfChar (i + 1, '\n'))
        ASSERT_EQ (text[i - 1], '\r') << i;
    EXPECT_TRUE (AnalogEQ::stateText (juce::ValueTree()).isEmpty());

    const std::string bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const auto back = AnalogEQ::readStateText (bytes, eq.processor.getParameters());
    // Writing, reading and writing again gives identical text, so reading keeps the order of the
    // children and the digits of their values.
    EXPECT_EQ (AnalogEQ::stateText (back), text);
}
} // namespace
