#include <gtest/gtest.h>

#include "zk_utils/Value_tree_xml.h"

namespace
{
juce::ValueTree tree_of (const char* text)
{
    const auto xml = juce::parseXML (juce::String (text));
    if (xml == nullptr)
        throw std::runtime_error ("the test's XML does not parse");
    return zk::valueTreeFromXml (*xml);
}

// Binary attributes whose text claims more bytes than it holds: the framework's reader
// allocates the claimed count (or throws std::bad_alloc); they stay text here.
TEST (Unit, a_binary_attribute_whose_count_its_text_does_not_hold_stays_text)
{
    for (const char* value :
         {"18446744073709551615.AAAA", "1073741824.AAAA", "4294967295.", "3.AAA", "3.AA=A", "no dot", ""})
    {
        const auto tree = tree_of ((juce::String ("<STATE base64:blob=\"") + value + "\" gain=\"0.5\"/>").toRawUTF8());
        ASSERT_TRUE (tree.isValid()) << value;
        EXPECT_EQ (tree.getNumProperties(), 2) << value;
        EXPECT_EQ (tree.getProperty ("base64:blob").toString(), juce::String (value)) << value;
        EXPECT_FALSE (tree.hasProperty ("blob")) << value;
        EXPECT_EQ (tree.getProperty ("gain").toString(), "0.5") << value;
    }
}

// Found by the EQ state fuzzer: a name that is the prefix alone would make an empty identifier.
TEST (Unit, an_attribute_named_by_the_binary_prefix_alone_stays_text_under_that_name)
{
    const auto tree = tree_of ("<E base64:=\"5.AW0u17Z\"/>");
    ASSERT_EQ (tree.getNumProperties(), 1);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "base64:");
    EXPECT_EQ (tree.getProperty ("base64:").toString(), "5.AW0u17Z");
}

// Found by the EQ state fuzzer: a repeated binary attribute made the framework compare two
// empty blocks with memcmp on null pointers (UBSan).
TEST (Unit, a_repeated_attribute_keeps_its_first_value)
{
    const auto tree = tree_of ("<E base64:A=\"0.\" base64:A=\"0.\" b=\"1\" b=\"2\"/>");
    ASSERT_EQ (tree.getNumProperties(), 2);
    ASSERT_NE (tree.getProperty ("A").getBinaryData(), nullptr);
    EXPECT_EQ (tree.getProperty ("A").getBinaryData()->getSize(), 0u);
    EXPECT_EQ (tree.getProperty ("b").toString(), "1");
}

TEST (Unit, a_binary_attribute_written_by_the_framework_reads_back_as_the_same_bytes)
{
    juce::ValueTree written ("STATE");
    const char bytes[] = {1, 2, 3, 0, (char)0xff};
    written.setProperty ("blob", juce::var (bytes, sizeof (bytes)), nullptr);
    written.setProperty ("name", "left", nullptr);
    written.appendChild (juce::ValueTree ("BAND").setProperty ("q", 0.7, nullptr), nullptr);
    const auto xml = written.createXml();
    ASSERT_NE (xml, nullptr);

    const auto read = zk::valueTreeFromXml (*xml);
    ASSERT_NE (read.getProperty ("blob").getBinaryData(), nullptr);
    EXPECT_EQ (*read.getProperty ("blob").getBinaryData(), juce::MemoryBlock (bytes, sizeof (bytes)));
    EXPECT_EQ (read.getProperty ("name").toString(), "left");
    // As the framework reads it back.
    EXPECT_TRUE (read.isEquivalentTo (juce::ValueTree::fromXml (*xml)));
}

// Text between elements has no place in a value tree; the framework's reader asserts and
// adds an invalid child for each.
TEST (Unit, text_between_elements_is_left_out_and_the_elements_kept_in_order)
{
    const auto tree =
        tree_of ("<PLAYLIST>before<ITEM n=\"1\"/>between<ITEM n=\"2\"><![CDATA[x]]></ITEM>after</PLAYLIST>");
    ASSERT_EQ (tree.getNumChildren(), 2);
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        ASSERT_TRUE (child.isValid());
        EXPECT_TRUE (child.hasType ("ITEM"));
        EXPECT_EQ (child.getProperty ("n").toString(), juce::String (i + 1));
        EXPECT_EQ (child.getNumChildren(), 0);
    }
}
} // namespace
