// ORVN crashed and started again, as a user meets it: on the test's X display, in a network
// namespace of its own, with a temporary HOME and its crash reports going to a stand-in.
#include <csignal>
#include <fstream>
#include <gmock/gmock.h>
#include <juce_core/juce_core.h>

#include "App/CommandLine.h"
#include "Child_process.h"
#include "Desktop_windows.h"
#include "Http_stand_in.h"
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
std::string read_file (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

// The user runs as a name like nothing else in a report, in "<temporary folder>/home/<name>".
const std::string user_name = "qzxuserjv";

class Crash_feedback_program : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (user_home().createDirectory()); }

    void TearDown() override
    {
        for (auto& program : programs)
            program->stop();
        if (HasFailure())
            for (const auto& file : user_home().findChildFiles (juce::File::findFiles, true, "*.log"))
                std::cout << "--- " << file.getFileName() << "\n" << read_file (file) << std::endl;
        home.getFile().deleteRecursively();
    }

    std::string dsn() const { return "http://PUBKEY@127.0.0.1:" + std::to_string (server.port()) + "/42"; }

    juce::File user_home() const { return home.getFile().getChildFile ("home").getChildFile (user_name); }

    Child_process& start_program (const std::string& name,
                                  const std::vector<std::string>& arguments = {},
                                  const std::string& program = FEEDBACK_PROGRAM)
    {
        std::vector<std::string> command{program};
        command.insert (command.end(), arguments.begin(), arguments.end());
        programs.push_back (std::make_unique<Child_process> (
            command,
            std::vector<std::string>{"HOME=" + user_home().getFullPathName().toStdString(),
                                     "USER=" + user_name,
                                     "LOGNAME=" + user_name,
                                     "XDG_CONFIG_HOME",
                                     "JACK_DEFAULT_SERVER=none_here",
                                     "JACK_NO_START_SERVER=1",
                                     "TZ=UTC",
                                     "ORVN_TEST_CRASH_REPORT_DSN=" + dsn()},
            user_home().getChildFile (name + ".out").getFullPathName().toStdString()));
        return *programs.back();
    }

    juce::File crashes() const { return user_home().getChildFile (".config/ORVN/Crashes"); }
    juce::File settings_file() const { return user_home().getChildFile (".config/ORVN/ORVN.settings"); }

    std::string logs() const
    {
        std::string text;
        for (const auto& file :
             user_home().getChildFile (".config/ORVN/Logs").findChildFiles (juce::File::findFiles, false))
            text += read_file (file);
        return text;
    }

    // A first run that crashes once its window shows and the choices are stored.
    diagnostics::Crash_record crash_a_first_run (const std::string& program = FEEDBACK_PROGRAM)
    {
        auto& first = start_program ("first", {}, program);
        EXPECT_TRUE (eventually ([&] { return !newest_window ("^ORVN \\| ").empty(); }, 30s));
        EXPECT_TRUE (eventually ([&] { return settings_file().existsAsFile(); }, 30s));
        juce::Thread::sleep (500);
        first.send_signal_to_main_thread (SIGSEGV);
        EXPECT_EQ (first.wait_for_exit (15s), 128 + SIGSEGV);
        const auto records = diagnostics::list_crash_records (crashes());
        EXPECT_EQ (records.size(), 1);
        return records.isEmpty() ? diagnostics::Crash_record{} : records[0];
    }

    static std::string consent_option (const char* value)
    {
        return toLongOption ("crashReports.upload").toStdString() + "=" + value;
    }

    // Clicks the dialog's "Send report" button, 40 from the left and 80 from the bottom.
    static void click_send (const std::string& id)
    {
        run_command ({"xdotool", "mousemove", "--window", id, "--sync", "140", "560"});
        run_command ({"xdotool", "click", "1"});
    }

    juce::TemporaryFile home;
    orvn_test::Http_stand_in server;
    std::vector<std::unique_ptr<Child_process>> programs;
};

const std::string dialog_window = "^Send crash report$";

// The dialog once it is on the screen at its full size: a click on a window not yet mapped,
// or still at the size it was made with, finds no button. Empty if it never gets there.
std::string shown_dialog()
{
    std::string id;
    const bool shown = eventually (
        [&]
        {
            id = newest_window (dialog_window, orvn_test::Which_windows::mapped);
            return !id.empty() && orvn_test::window_geometry (id).height >= 600;
        },
        30s);
    return shown ? id : std::string();
}

TEST_F (Crash_feedback_program, ask_waits_for_send_report_then_uploads_and_posts_the_feedback_with_the_id_taken)
{
    const auto record = crash_a_first_run();
    const auto taken = juce::Uuid().toDashedString().toStdString();
    server.queue ({500, "<html>busy secret page</html>"});
    server.queue ({200, "{\"id\":\"" + taken + "\"}"});
    server.queue ({200, R"({"issue":{"shortId":"ORVN-7"}})"});

    auto& second = start_program ("second");
    std::string id;
    ASSERT_FALSE ((id = shown_dialog()).empty()) << logs();
    juce::Thread::sleep (1000);
    EXPECT_EQ (server.request_count(), 0u);
    EXPECT_TRUE (record.dump.existsAsFile());

    // The server refuses the first upload: the record stays, and the next click retries.
    click_send (id);
    ASSERT_TRUE (eventually ([&] { return server.request_count() == 1; }, 60s));
    juce::Thread::sleep (1500);
    EXPECT_TRUE (record.dump.existsAsFile());
    // The dialog takes clicks again only once it shows the refusal, however long the program
    // takes for that: a click meanwhile is lost, so it is clicked until the retry is under way.
    // A click queued behind a slow program's others can come after the retry's outcome and send
    // the feedback once more, as a user's second click would: each waits a while for the retry.
    ASSERT_TRUE (eventually (
        [&]
        {
            if (server.request_count() == 1)
                click_send (id);
            return eventually ([&] { return server.request_count() > 1; }, 5s);
        },
        120s))
        << logs();
    ASSERT_TRUE (eventually ([&] { return server.request_count() >= 3; }, 120s)) << logs();

    const auto requests = server.requests();
    EXPECT_EQ (requests[1].target, "/api/42/minidump/?sentry_key=PUBKEY");
    EXPECT_EQ (requests[2].target, "/api/0/projects/korvalis/orvn/user-feedback/");
    EXPECT_THAT (requests[2].body, HasSubstr ("event_id=" + juce::String (taken).removeCharacters ("-").toStdString()));
    EXPECT_EQ (requests[2].authorization, "DSN " + dsn());
    EXPECT_TRUE (eventually ([&] { return !record.dump.exists(); }, 30s));

    second.send_signal (SIGTERM);
    EXPECT_EQ (second.wait_for_exit (15s), 0);
    // Neither a reply body nor the address reaches the log.
    const auto text = logs();
    EXPECT_THAT (text, HasSubstr ("Feedback sent: status 200"));
    EXPECT_THAT (text, Not (HasSubstr ("secret page")));
    EXPECT_THAT (text, Not (HasSubstr ("ORVN-7")));
    EXPECT_THAT (text, Not (HasSubstr ("PUBKEY")));
}

TEST_F (Crash_feedback_program, always_uploads_at_start_then_offers_the_dialog_with_the_id)
{
    const auto record = crash_a_first_run();
    server.queue ({200, record.id().toStdString()});
    server.queue ({200, "{}"});

    start_program ("second", {consent_option ("always")});
    std::string id;
    ASSERT_FALSE ((id = shown_dialog()).empty()) << logs();
    EXPECT_EQ (server.request_count(), 1u);
    EXPECT_FALSE (record.dump.exists());

    click_send (id);
    ASSERT_TRUE (eventually ([&] { return server.request_count() == 2; }, 20s));
    EXPECT_THAT (server.requests()[1].body, HasSubstr ("event_id=" + record.id().removeCharacters ("-").toStdString()));
}

TEST_F (Crash_feedback_program, a_report_of_a_program_built_in_the_home_names_neither_the_user_nor_the_home)
{
    // Built in the user's home, as a clone there builds it: the program's own path is in
    // the home too.
    const auto program = user_home().getChildFile ("orvn/build/renderer/ORVN");
    ASSERT_TRUE (program.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (FEEDBACK_PROGRAM).copyFileTo (program));
    ASSERT_TRUE (program.setExecutePermission (true));
    const auto record = crash_a_first_run (program.getFullPathName().toStdString());
    ASSERT_THAT (read_file (record.dump), HasSubstr ("~/orvn/build/renderer/ORVN"));
    server.queue ({200, record.id().toStdString()});

    start_program ("second", {consent_option ("always")}, program.getFullPathName().toStdString());
    ASSERT_TRUE (eventually ([&] { return server.request_count() == 1; }, 30s)) << logs();
    const auto body = server.requests()[0].body;
    // The log that went with it names the home, as "~".
    EXPECT_THAT (body, HasSubstr ("Crash database is at ~/.config/ORVN/Crashes"));
    EXPECT_THAT (body, Not (HasSubstr (user_name)));
    EXPECT_THAT (body, Not (HasSubstr (home.getFile().getFullPathName().toStdString())));
}

TEST_F (Crash_feedback_program, never_removes_the_record_unsent_and_shows_nothing)
{
    const auto record = crash_a_first_run();
    start_program ("second", {consent_option ("never")});
    ASSERT_TRUE (eventually ([&] { return logs().find ("removed unsent, as chosen") != std::string::npos; }, 30s));
    ASSERT_TRUE (eventually ([&] { return !newest_window ("^ORVN \\| ").empty(); }, 30s));
    juce::Thread::sleep (1000);
    EXPECT_TRUE (newest_window (dialog_window).empty());
    EXPECT_FALSE (record.dump.exists());
    EXPECT_EQ (server.request_count(), 0u);
}

TEST_F (Crash_feedback_program, a_quit_while_the_server_is_silent_ends_within_five_seconds)
{
    crash_a_first_run();
    server.queue ({200, "", "", true});
    auto& second = start_program ("second");
    std::string id;
    ASSERT_FALSE ((id = shown_dialog()).empty()) << logs();
    click_send (id);
    ASSERT_TRUE (eventually ([&] { return server.request_count() == 1; }, 20s));

    second.send_signal (SIGTERM);
    EXPECT_TRUE (second.wait_for_exit (5s).has_value());
}
} // namespace
