/*
 * Runs crash feedback that asks in an alert window and continues on a web page. Return uploads the
 * record of a crashed child to a local server, and the id in the reply names an HTML page that is
 * written into the crash folder and handed to an opener, which here only records it. Escape
 * deletes the record unsent, and a failed upload keeps it and shows a notice. Effects arrive
 * through the message loop, so the tests press a key, pump until the effect shows and then check.
 */
#include "Crash_child.h"
#include "Http_stand_in.h"
#include "Log_capture.h"
#include "Pump_until.h"

#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "sentry_juce/Crash_feedback_page.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using orvn_test::pump_until;
using ::testing::HasSubstr;

namespace
{
// Reports success without starting a browser, so a test can see which address was passed on and
// how often.
struct Recorded_opener : Url_opener
{
    bool open (const juce::String& address) override
    {
        opened.add (address);
        return true;
    }
    juce::StringArray opened;
};

// Calls the window's key handler directly, so no keyboard focus or native key event is needed.
void press (juce::Component& window, int key)
{
    window.keyPressed (juce::KeyPress (key));
}

// The remote program's question and page, on a record of a crashed child.
class Feedback_page_asking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVN_SKIP_CRASHING_CHILDREN();
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        ASSERT_TRUE (orvn_test::run_crash_child ("null_write", home.get()).signalled);
        const auto records = diagnostics::list_crash_records (folder());
        ASSERT_EQ (records.size(), 1);
        record = records[0];
        context.dsn = "http://PUBKEY@127.0.0.1:" + std::to_string (server.port()) + "/42";
        context.organisation = "korvalis";
        context.project = "orvnremote";
        context.program_name = "ORVNRemote";
        // Holds the five characters that HTML has to escape, so the page test can check them in
        // one value.
        context.user_name = "<b>\"x'&</b>";
        context.crash_folder = folder();
    }
    void TearDown() override
    {
        // The loop then runs briefly so that messages still queued are delivered while the look
        // and the server exist. The default look is cleared last, before its member is destroyed.
        feedback.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::File folder() const { return orvn_test::crash_folder_of (home.get()); }

    // Throws because an ASSERT cannot be used in a function that returns a value. The returned
    // window belongs to feedback and must not be used once it has been answered.
    juce::AlertWindow& ask()
    {
        feedback->ask (context, record);
        auto* question = feedback->getQuestion();
        if (question == nullptr)
            throw std::runtime_error ("no question shown");
        return *question;
    }

    juce::Array<juce::File> pages() const
    {
        // The pattern leaves the rest of the name open, so a page under an unexpected id is found
        // as well.
        return folder().findChildFiles (juce::File::findFiles, false, "UserFeedBackDialog_*");
    }

    OrvnAirLookAndFeel look{juce::Colour (0xff00b8b1)};
    orvn_test::Temporary_home home;
    orvn_test::Http_stand_in server;
    orvn_test::Log_capture log;
    // Shared with feedback, so the test can read what was opened. It must stay declared before
    // feedback, whose initialiser uses it.
    std::shared_ptr<Recorded_opener> opener = std::make_shared<Recorded_opener>();
    std::shared_ptr<Crash_feedback_page> feedback = std::make_shared<Crash_feedback_page> (opener);
    diagnostics::Crash_feedback_context context;
    diagnostics::Crash_record record;
};

TEST_F (Feedback_page_asking, the_question_names_the_program_and_escape_sends_nothing_and_removes_the_record)
{
    auto& question = ask();
    EXPECT_EQ (question.getName(), "Send crash report");
    EXPECT_EQ (question.getDescription(),
               "Send crash report. ORVNRemote quit unexpectedly. Send the crash report to help solve the problem?");
    EXPECT_EQ (question.getNumButtons(), 2);
    juce::StringArray buttons;
    for (auto* child : question.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button->getButtonText());
    EXPECT_EQ (buttons, juce::StringArray ("Send report", "Don't send"));
    EXPECT_EQ (server.request_count(), 0u);

    press (question, juce::KeyPress::escapeKey);
    ASSERT_TRUE (pump_until ([&] { return !record.dump.exists(); }));
    EXPECT_FALSE (record.info.exists());
    // Gives an upload or page that should not happen time to show itself before the checks for
    // none.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (server.request_count(), 0u);
    EXPECT_TRUE (opener->opened.isEmpty());
    EXPECT_THAT (log.text().toStdString(), HasSubstr ("removed unsent, as chosen"));
}

TEST_F (Feedback_page_asking, return_uploads_then_opens_the_page_once_written_for_the_user_alone)
{
    const auto taken = juce::Uuid().toDashedString();
    // The reply is the bare id here, without a JSON object around it.
    server.queue ({200, taken.toStdString()});
    press (ask(), juce::KeyPress::returnKey);

    ASSERT_TRUE (pump_until ([&] { return opener->opened.size() == 1; }));
    const auto page = folder().getChildFile ("UserFeedBackDialog_" + taken + ".html");
    // The opener gets the full path of the file and not a URL.
    EXPECT_EQ (opener->opened[0], page.getFullPathName());
    EXPECT_EQ (server.request_count(), 1u);
    EXPECT_FALSE (record.dump.exists());
    struct stat status
    {
    };
    ASSERT_EQ (::stat (page.getFullPathName().toRawUTF8(), &status), 0);
    // The mask drops the file type bits. 0600 lets the owner read and write and gives nobody else
    // access.
    EXPECT_EQ (status.st_mode & 0777, 0600u);
    const auto text = page.loadFileAsString().toStdString();
    // The ampersand must not be escaped after the others, or the &lt; made from a bracket would
    // become &amp;lt;.
    EXPECT_THAT (text, HasSubstr ("value=\"&lt;b&gt;&quot;x&#39;&amp;&lt;/b&gt;\""));
    EXPECT_THAT (text, HasSubstr ("value=\"" + taken.toStdString() + "\""));
    EXPECT_THAT (text, HasSubstr ("/api/0/projects/korvalis/orvnremote/user-feedback/"));
    // Time for a second opening to show itself; the page must open only once.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (opener->opened.size(), 1);
}

TEST_F (Feedback_page_asking, a_reply_that_is_no_event_id_makes_no_page_and_the_user_is_told_the_report_is_kept)
{
    // An accepted id becomes part of a file name and of the page's text, so a body such as ../x or
    // a script tag must not pass as one. The same record serves each round, which works only
    // because a failure keeps it.
    for (const char* body : {"abc", "../x", "<script>", "<html>OK</html>"})
    {
        server.queue ({200, body});
        press (ask(), juce::KeyPress::returnKey);
        ASSERT_TRUE (pump_until (
            [&]
            {
                auto* notice = feedback->getQuestion();
                // The question has two buttons and the notice one, so the count shows that the
                // window now up is the notice.
                return !feedback->isBusy() && notice != nullptr && notice->getNumButtons() == 1;
            }));
        EXPECT_EQ (
            feedback->getQuestion()->getDescription(),
            "Send crash report. The crash report could not be sent (status 200 without an event id). It is kept, "
            "and you will be asked again at the next start.");
        // The notice has to be gone before the next round asks again.
        press (*feedback->getQuestion(), juce::KeyPress::returnKey);
        ASSERT_TRUE (pump_until ([&] { return feedback->getQuestion() == nullptr; }));
        EXPECT_TRUE (record.dump.existsAsFile()) << body;
        EXPECT_TRUE (pages().isEmpty()) << body;
        EXPECT_TRUE (opener->opened.isEmpty()) << body;
    }
}

TEST_F (Feedback_page_asking, an_id_the_server_took_at_start_is_offered_as_a_page_without_asking)
{
    const auto taken = juce::Uuid().toDashedString();
    // The server already holds this report, so no record is passed and the page follows without an
    // upload.
    feedback->offer (context, taken);
    ASSERT_TRUE (pump_until ([&] { return opener->opened.size() == 1; }));
    EXPECT_EQ (feedback->getQuestion(), nullptr);
    EXPECT_TRUE (folder().getChildFile ("UserFeedBackDialog_" + taken + ".html").existsAsFile());
}
} // namespace
