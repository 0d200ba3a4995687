#include "Crash_child.h"

#include "sentry_juce/Feedback_page.h"

#include <gmock/gmock.h>
#include <regex>
#include <sys/stat.h>

using namespace diagnostics;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
const char* const event_id = "fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3";

Feedback_page_values values()
{
    Feedback_page_values result;
    result.event_id = event_id;
    result.dsn = "http://PUBKEY:SECRET@127.0.0.1:18080/42";
    result.organisation = "korvalis";
    result.project = "orvnremote";
    result.user_name = "Ann Example";
    result.program_name = "ORVNRemote";
    return result;
}

std::string page_of (const Feedback_page_values& chosen)
{
    const auto page = make_feedback_page (chosen);
    return page ? page->toStdString() : std::string ("<no page>");
}

TEST (Feedback_page, the_page_holds_the_texts_ids_and_values_with_the_address_without_its_secret)
{
    const auto page = page_of (values());
    for (const char* text : {
             "<title>Send crash report</title>",
             "<h1>Send crash report</h1>",
             "ORVNRemote or another plugin just crashed. Please help us solve the problem by telling us what happened.",
             "Please correct the errors below.",
             "id=\"form\"",
             "id=\"name\" name=\"name\" value=\"Ann Example\" placeholder=\"NAME\"",
             "id=\"email\" name=\"email\" value=\"\" placeholder=\"EMAIL\"",
             "<textarea id=\"comments\" name=\"comments\" rows=\"5\" placeholder=\"Please provide steps to reproduce "
             "the problem and other details like OS version, plugin host, etc.\">",
             "type=\"hidden\" id=\"event_id\" name=\"event_id\" value=\"fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3\"",
             "Sorry, that username's taken. Try another?",
             "Send report",
             "function submit_form()",
             "\"http://127.0.0.1:18080/api/0/projects/korvalis/orvnremote/user-feedback/\"",
             "\"http://PUBKEY@127.0.0.1:18080/42\"",
         })
        EXPECT_THAT (page, HasSubstr (text));
    EXPECT_THAT (page, Not (HasSubstr ("SECRET")));
    EXPECT_EQ (std::count (page.begin(), page.end(), '{') - std::count (page.begin(), page.end(), '}'), 0);
    for (const char* placeholder : {"{event_id}", "{url}", "{dsn}", "{name}", "{email}", "{project_name}"})
        EXPECT_THAT (page, Not (HasSubstr (placeholder)));

    // Nothing is loaded from elsewhere: the only web addresses are the endpoint and the DSN.
    const std::regex address (R"(https?://[^"\s]*)");
    for (auto it = std::sregex_iterator (page.begin(), page.end(), address); it != std::sregex_iterator(); ++it)
        EXPECT_THAT (
            (std::vector<std::string>{"http://127.0.0.1:18080/api/0/projects/korvalis/orvnremote/user-feedback/",
                                      "http://PUBKEY@127.0.0.1:18080/42"}),
            ::testing::Contains (it->str()));
    EXPECT_THAT (page, Not (HasSubstr ("src=")));
    EXPECT_THAT (page, Not (HasSubstr ("href=")));
}

TEST (Feedback_page, every_value_is_escaped_for_where_it_stands_and_filled_in_once)
{
    auto chosen = values();
    chosen.user_name = "<b>\"x'&</b>";
    chosen.user_email = "{dsn}</script><script>alert(1)</script>";
    const auto page = page_of (chosen);
    EXPECT_THAT (page, HasSubstr ("value=\"&lt;b&gt;&quot;x&#39;&amp;&lt;/b&gt;\""));
    EXPECT_THAT (page, HasSubstr ("value=\"{dsn}&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""));
    EXPECT_THAT (page, Not (HasSubstr ("<b>")));
    EXPECT_THAT (page, Not (HasSubstr ("alert(1)</script>")));

    EXPECT_EQ (script_escaped (juce::String::fromUTF8 ("a\"b'c<d>e&f\\g\nh\xe2\x80\xa8")),
               juce::String ("a\\u0022b\\u0027c\\u003cd\\u003ee\\u0026f\\\\g\\u000ah") + juce::String ("\\u2028"));
    EXPECT_EQ (html_escaped ("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
}

TEST (Feedback_page, only_an_event_id_an_upload_takes_names_a_page)
{
    const juce::File folder ("/tmp/Crashes");
    for (const char* bad :
         {"abc", "../x", "<script>", "<html>OK</html>", "", "fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3/.."})
    {
        auto chosen = values();
        chosen.event_id = bad;
        EXPECT_FALSE (make_feedback_page (chosen).has_value()) << bad;
        EXPECT_FALSE (feedback_page_file (folder, bad).has_value()) << bad;
    }
    for (const char* good : {"fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3", "FC6D8C0C43FC46309D731C2A0BB6E5D3"})
    {
        const auto file = feedback_page_file (folder, good);
        ASSERT_TRUE (file.has_value());
        EXPECT_EQ (*file, folder.getChildFile ("UserFeedBackDialog_" + juce::String (good) + ".html"));
    }
    auto no_address = values();
    no_address.dsn = "not an address";
    EXPECT_FALSE (make_feedback_page (no_address).has_value());
}

TEST (Feedback_page, the_page_is_written_whole_for_the_user_alone_with_crlf_and_no_byte_order_mark)
{
    orvn_test::Temporary_home home;
    const auto file = home.get().getChildFile ("UserFeedBackDialog_x.html");
    ASSERT_TRUE (file.replaceWithText ("old page"));
    ASSERT_TRUE (file.setReadOnly (false));
    const auto page = make_feedback_page (values());
    ASSERT_TRUE (page.has_value());

    EXPECT_EQ (write_feedback_page (file, *page + "mixed\rends\n\r\n"), "");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_EQ (text.rfind ("<!DOCTYPE html>\r\n", 0), 0u); // no byte-order mark
    EXPECT_THAT (text, HasSubstr ("mixed\r\nends\r\n\r\n"));
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const bool bare_line_feed = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
        const bool bare_return = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
        ASSERT_FALSE (bare_line_feed || bare_return) << "a bare line end at " << i;
    }
    struct stat status
    {
    };
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0600u);
    EXPECT_EQ (home.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
} // namespace
