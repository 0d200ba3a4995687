// ORVNRemote crashed and started again, as a user meets it: on the test's X display, in a
// network namespace of its own, with a temporary HOME, its crash reports going to a
// stand-in and a recording xdg-open first on PATH.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <juce_core/juce_core.h>

#include "Http_stand_in.h"
#include "app/Child_process.h"
#include "app/Desktop_windows.h"
#include "sentry_juce/Crash_record.h"

using namespace std::chrono_literals;
using orvn_test::Child_process;
using orvn_test::eventually;
using orvn_test::newest_window;
using orvn_test::run_command;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// Read as binary so that CR LF pairs arrive unchanged for the line ending check. A file that
// doesn't exist reads as empty text, which the helpers below take as nothing opened or logged.
std::string read_file (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t occurrences (const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++found;
    return found;
}

// Anchored at both ends, so a window whose title merely contains these words is not taken for the
// program's own.
const std::string remote_window = "^ORVN Remote$";
const std::string question_window = "^Send crash report$";
// Holds the five characters that need escaping in HTML: < > " ' and &. The page test expects each
// one as an entity.
const std::string user_name = R"(<b>"x'&</b>)";

class Remote_crash_feedback : public testing::Test
{
protected:
    // The recorder appends, so a page opened twice leaves two lines. It has to be executable, or
    // the search along PATH would pass over it and reach a real xdg-open.
    void SetUp() override
    {
        ASSERT_TRUE (bin().createDirectory());
        // Writes each address it is asked to open on a line of its own.
        const auto opener = bin().getChildFile ("xdg-open");
        ASSERT_TRUE (opener.replaceWithText (
            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_file().getFullPathName() + "'\n", false, false, "\n"));
        ASSERT_TRUE (opener.setExecutePermission (true));
    }

    void TearDown() override
    {
        // The programs are stopped first, so that none is still writing while the logs are printed
        // and the folder is deleted.
        for (auto& program : programs)
            program->stop();
        if (HasFailure())
            for (const auto& file : home.getFile().findChildFiles (juce::File::findFiles, true, "*.log;*.out"))
                std::cout << "--- " << file.getFileName() << "\n" << read_file (file) << std::endl;
        home.getFile().deleteRecursively();
    }

    // The number at the end comes back in the upload address: /42 here becomes /api/42/minidump/
    // in the request, with the part before the @ as its sentry_key.
    std::string dsn() const { return "http://PUBKEY@127.0.0.1:" + std::to_string (server.port()) + "/42"; }
    juce::File bin() const { return home.getFile().getChildFile ("bin"); }
    juce::File opened_file() const { return home.getFile().getChildFile ("opened.txt"); }
    juce::File crashes() const { return home.getFile().getChildFile (".config/ORVNRemote/Crashes"); }

    std::vector<std::string> opened() const
    {
        std::istringstream lines (read_file (opened_file()));
        std::vector<std::string> found;
        for (std::string line; std::getline (lines, line);)
            found.push_back (line);
        return found;
    }

    // Joins the logs of all the starts so far, so a count of lines in it grows from one start to
    // the next.
    std::string logs() const
    {
        std::string text;
        for (const auto& file :
             home.getFile().getChildFile (".config/ORVNRemote/Logs").findChildFiles (juce::File::findFiles, false))
            text += read_file (file);
        return text;
    }

    // The program is held by pointer, so the returned reference stays valid when later starts make
    // the vector grow.
    Child_process& start_program (const std::string& name)
    {
        // The recorder's folder goes in front of the existing PATH, so the program still finds the
        // system's other tools. crashes() and logs() look under .config in the temporary HOME, so
        // the program has to keep its settings there too.
        const char* path = std::getenv ("PATH");
        programs.push_back (std::make_unique<Child_process> (
            std::vector<std::string>{FEEDBACK_PROGRAM},
            std::vector<std::string>{"HOME=" + home.getFile().getFullPathName().toStdString(),
                                     "XDG_CONFIG_HOME",
                                     "JACK_NO_START_SERVER=1",
                                     "JACK_DEFAULT_SERVER=none",
                                     "TZ=UTC",
                                     "USER=" + user_name,
                                     "PATH=" + bin().getFullPathName().toStdString() + ":" +
                                         (path != nullptr ? path : "/usr/bin:/bin"),
                                     "ORVN_TEST_CRASH_REPORT_DSN=" + dsn()},
            home.getFile().getChildFile (name + ".out").getFullPathName().toStdString()));
        return *programs.back();
    }

    // A first run that crashes once its window shows.
    diagnostics::Crash_record crash_a_first_run()
    {
        auto& first = start_program ("first");
        EXPECT_TRUE (eventually ([&] { return !newest_window (remote_window).empty(); }, 30s));
        first.send_signal_to_main_thread (SIGSEGV);
        // A process ended by a signal is reported as 128 plus the signal's number, here 128 + 11 =
        // 139.
        EXPECT_EQ (first.wait_for_exit (15s), 128 + SIGSEGV);
        const auto records = diagnostics::list_crash_records (crashes());
        EXPECT_EQ (records.size(), 1);
        // A function that returns a value can't use ASSERT, so a missing record is reported above
        // and an empty one is returned, which keeps the access to the first element in range.
        return records.isEmpty() ? diagnostics::Crash_record{} : records[0];
    }

    // The next start, once its question shows: nothing is sent while it waits.
    void start_again_and_wait_for_the_question()
    {
        // Compared with the count before this start and not with zero, because a test may already
        // have had uploads from earlier starts.
        const auto before = server.request_count();
        start_program ("second");
        ASSERT_TRUE (eventually ([&] { return !newest_window (question_window).empty(); }, 30s)) << logs();
        EXPECT_EQ (server.request_count(), before);
    }

    // Presses a key on the question until what it should bring about happens: a key that
    // reaches a window still settling in is lost.
    template <typename Condition> static bool answer (const std::string& key, Condition done)
    {
        return eventually (
            [&]
            {
                // Asked before each press, so that an answer which took effect late isn't followed
                // by one more key.
                if (done())
                    return true;
                if (const auto id = newest_window (question_window); !id.empty())
                {
                    // Waits until the window really has the focus; otherwise the key could go to
                    // another window.
                    run_command ({"xdotool", "windowfocus", "--sync", id});
                    run_command ({"xdotool", "key", "--clearmodifiers", key});
                }
                return eventually (done, 2s);
            },
            30s);
    }

    juce::TemporaryFile home;
    orvn_test::Http_stand_in server;
    // Declared last and so destroyed first: the programs go before the server they talk to and the
    // folder they write in.
    std::vector<std::unique_ptr<Child_process>> programs;
};

TEST_F (Remote_crash_feedback, dont_send_sends_nothing_and_removes_the_record)
{
    // The record is read before the second start, so its path can still be checked once the file
    // is gone.
    const auto record = crash_a_first_run();
    ASSERT_TRUE (record.dump.existsAsFile());
    start_again_and_wait_for_the_question();

    EXPECT_TRUE (answer ("Escape", [&] { return !record.dump.exists(); })) << logs();
    EXPECT_THAT (logs(), HasSubstr ("removed unsent, as chosen"));
    EXPECT_EQ (server.request_count(), 0u);
    EXPECT_TRUE (opened().empty());
}

TEST_F (Remote_crash_feedback, send_report_uploads_then_opens_the_private_escaped_page_once)
{
    const auto record = crash_a_first_run();
    // A new id for each run. It must come back in the page's file name, which shows that the name
    // is taken from the server's reply.
    const auto taken = juce::Uuid().toDashedString().toStdString();
    // Queued before the program starts, so the reply is ready whenever the upload comes.
    server.queue ({200, "{\"id\":\"" + taken + "\"}"});
    start_again_and_wait_for_the_question();

    ASSERT_TRUE (answer ("Return", [&] { return server.request_count() > 0; })) << logs();
    ASSERT_TRUE (eventually ([&] { return !opened().empty(); }, 20s)) << logs();
    auto& second = *programs.back();
    // The program is ended before anything is counted, so a second upload or a second opening
    // shortly after the first would still show.
    second.send_signal (SIGINT);
    EXPECT_EQ (second.wait_for_exit (15s), 0);

    EXPECT_EQ (server.request_count(), 1u);
    EXPECT_EQ (server.requests()[0].target, "/api/42/minidump/?sentry_key=PUBKEY");
    EXPECT_FALSE (record.dump.exists());

    const auto page = crashes().getChildFile ("UserFeedBackDialog_" + taken + ".html");
    EXPECT_EQ (opened(), std::vector<std::string>{page.getFullPathName().toStdString()});
    struct stat info = {};
    ASSERT_EQ (::stat (page.getFullPathName().toRawUTF8(), &info), 0);
    // Readable and writable by the owner alone, since the page holds the user's name and the DSN.
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    const auto text = read_file (page);
    // Searching backwards from position 0 can match only at the very start of the text, so any
    // byte in front of the doctype fails this.
    EXPECT_NE (text.rfind ("<!DOCTYPE html>", 0), std::string::npos) << "no byte-order mark";
    EXPECT_GT (occurrences (text, "\r\n"), 10u);
    // Each CR LF also contains an LF, so the two counts are equal only when no LF stands alone.
    EXPECT_EQ (occurrences (text, "\n"), occurrences (text, "\r\n")) << "every line ends in CR LF";
    EXPECT_THAT (text, HasSubstr ("value=\"&lt;b&gt;&quot;x&#39;&amp;&lt;/b&gt;\""));
    EXPECT_THAT (text, Not (HasSubstr ("<b>")));

    // Nothing is loaded from elsewhere: the only web addresses are the endpoint and the DSN.
    const std::regex address (R"(https?://[^"\s]*)");
    // A set, so an address that the page repeats counts once and the comparison is about which
    // addresses occur.
    std::set<std::string> addresses;
    for (auto it = std::sregex_iterator (text.begin(), text.end(), address); it != std::sregex_iterator(); ++it)
        addresses.insert (it->str());
    const auto origin = "http://127.0.0.1:" + std::to_string (server.port());
    EXPECT_EQ (addresses,
               (std::set<std::string>{origin + "/api/0/projects/korvalis/orvnremote/user-feedback/", dsn()}));
}

// Upload replies that hold no event id a page could be named after: the record stays for
// the next start, and no page is written or opened.
TEST_F (Remote_crash_feedback, a_reply_without_an_event_id_opens_no_page_and_keeps_the_record)
{
    // All of these come with status 200, so only the body can tell the program that the upload
    // wasn't taken.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a word", "abc"},
        {"a path", "../x"},
        {"a script", "<script>"},
        {"an error page", "<html><body>Bad Gateway</body></html>"},
    };
    const auto record = crash_a_first_run();
    // One upload per start, each taking the next reply.
    for (const auto& [name, body] : cases)
        server.queue ({200, body});

    // The request count and the joined logs both run on over all the starts, so each round expects
    // exactly one more than the round before.
    std::size_t asked = 0;
    for (const auto& [name, body] : cases)
    {
        SCOPED_TRACE (name);
        ++asked;
        start_again_and_wait_for_the_question();
        ASSERT_TRUE (answer ("Return", [&] { return server.request_count() == asked; })) << logs();
        // The log line shows that the reply has been dealt with. Stopping the program on the
        // request count alone could cut it off before it had decided about the record.
        ASSERT_TRUE (eventually ([&] { return occurrences (logs(), " not taken: status 200") == asked; }, 20s))
            << logs();
        auto& program = *programs.back();
        program.send_signal (SIGINT);
        EXPECT_EQ (program.wait_for_exit (15s), 0);

        // The kept record is also what makes the next round work: without it the next start would
        // have nothing to ask about.
        EXPECT_TRUE (record.dump.existsAsFile());
        EXPECT_TRUE (opened().empty());
        EXPECT_TRUE (home.getFile().findChildFiles (juce::File::findFiles, true, "*.html").isEmpty());
        EXPECT_THAT (logs(), Not (HasSubstr (body)));
    }
}
} // namespace
