#include <gtest/gtest.h>

#include "common/Log_capture.h"
#include "zk_utils/Stored_xml.h"

namespace
{
// Names the framework's parser reads but its elements assert on (and write back as XML that
// does not read) are refused; what is let through parses without an assertion.
TEST (Unit, stored_xml_with_a_tag_or_attribute_name_that_is_no_xml_name_is_refused)
{
    const struct
    {
        const char* text;
        bool safe;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE><PARAM id=\"gain\" value=\"1\"/></STATE>", true},
        {"<a:b _c=\"1\" d-e.f9=\"2\" base64:g=\"3.AAAA\"/>", true},
        {"<a x='1a -b &lt;c&gt; \"'/>", true},
        {"<a><!-- <1a> --><![CDATA[<-b>]]>text 1a</a>", true},
        {"<a\n  b = \"1\"\t/>", true},
        {"<1a/>", false},
        {"<-a/>", false},
        {"<.a></.a>", false},
        {"<a 1b=\"x\"/>", false},
        {"<a -b='x'/>", false},
        {"<a b=\"1\" .c=\"2\"/>", false},
        {"<a><b/><9/></a>", false},
        // After a malformed tag the parser reads on from a place of its own: here it makes
        // elements "b" and "9" inside "a", where a count of tags sees one tag.
        {"<a<b<9>", false},
        {"<a \"x<9>\"></a>", false},
        {"<a b></a>", false},
        {"<a b=c/>", false},
        {"<a></a b>", false},
        {"<a b=\"1\"c=\"2\"/>", true},
        {"< a ></ a >", true},
        // The parser reads on past a reference it does not know from a place of its own.
        {"<D><A e=\"=<P kd&2='' d='' \"/>k='' d=''/>'", false},
        {"<a b=\"&unknown;\"/>", false},
        {"<a>&</a>", false},
        {"<a b=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x41;\">&lt;&#10;</a>", true},
        // The parser reads on after the declaration's first "?>", here inside a comment.
        {"<?xml><!--?><.a/>", false},
        {"<?xml version=\"1.0\"?><!-- <.a/> --><a/>", true},
        // A "<!--" in an attribute value is no comment: it hides neither a declaration the
        // parser reads on after (making an element "--" here) nor a document type.
        {"<s><a b=\"<!--\"><!x<\t--></a></s>", false},
        {"<a b=\"<!--\"/><!DOCTYPE a [<!ENTITY x \"y\">]><!-- -->", false},
        {"<a b=\"<!-- x -->\" c='<![CDATA[ ]]>'/>", true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (zk::storedXmlIsSafeToParse (c.text, 8), c.safe) << c.text;
        if (!c.safe)
            continue;
        const Juce_log_capture log;
        EXPECT_NE (juce::parseXML (juce::String::fromUTF8 (c.text)), nullptr) << c.text;
        EXPECT_EQ (log.count_containing ("JUCE Assertion"), 0u) << c.text;
    }
}
} // namespace
