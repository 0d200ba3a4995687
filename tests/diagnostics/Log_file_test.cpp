#include "Crash_child.h"

#include "common/Temporary_settings.h"
#include "sentry_juce/Log_file.h"
#include "sentry_juce/Sentry.h"

#include <gmock/gmock.h>
#include <regex>

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
TEST (Log_file, a_log_at_its_size_limit_says_so_once_and_takes_no_more_lines)
{
    const juce::TemporaryFile folder;
    diagnostics::Log_file_limits limits;
    limits.max_bytes = 4096;
    auto log = diagnostics::open_log_file (folder.getFile(), "ORVN", "2.1", juce::Time::getCurrentTime(), limits);
    for (int i = 0; i < 1000; ++i)
        log->logMessage ("client connected " + juce::String (i));
    const auto text = log->getLogFile().loadFileAsString();
    EXPECT_LE (log->getLogFile().getSize(), 4096 + 100);
    EXPECT_TRUE (text.endsWith ("The log file reached its limit of 4096 bytes; later lines are left out.\r\n"));
    EXPECT_EQ (text.indexOf ("reached its limit"), text.lastIndexOf ("reached its limit"));
    log.reset();
    folder.getFile().deleteRecursively();
}

TEST (Log_file, a_new_log_removes_the_oldest_beyond_the_newest_twenty_of_its_program)
{
    const juce::TemporaryFile temporary;
    const auto folder = temporary.getFile();
    ASSERT_TRUE (folder.createDirectory());
    // Twenty earlier runs, two of them in the same second, and files that are no logs of ORVN.
    for (int day = 1; day <= 19; ++day)
        ASSERT_TRUE (folder.getChildFile ("ORVN2024-05-" + juce::String (day).paddedLeft ('0', 2) + "_10-00-00.log")
                         .create()
                         .wasOk());
    ASSERT_TRUE (folder.getChildFile ("ORVN2024-05-01_10-00-00(2).log").create().wasOk());
    for (const auto* other : {"ORVNRemote2024-01-01_10-00-00.log", "ORVN-notes.log", "ORVN2024-01-01_10-00-00.txt"})
        ASSERT_TRUE (folder.getChildFile (other).create().wasOk());

    auto log = diagnostics::open_log_file (folder, "ORVN", "2.1", juce::Time (2024, 5, 1, 12, 0, 0, 0, true));
    log.reset();
    EXPECT_FALSE (folder.getChildFile ("ORVN2024-05-01_10-00-00.log").exists());
    EXPECT_TRUE (folder.getChildFile ("ORVN2024-05-01_10-00-00(2).log").exists());
    EXPECT_TRUE (folder.getChildFile ("ORVN2024-06-01_12-00-00.log").exists());
    for (const auto* other : {"ORVNRemote2024-01-01_10-00-00.log", "ORVN-notes.log", "ORVN2024-01-01_10-00-00.txt"})
        EXPECT_TRUE (folder.getChildFile (other).exists()) << other;
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "ORVN2*.log").size(), 20);
    folder.deleteRecursively();
}

TEST (Log_file, the_log_is_named_by_its_start_time_and_begins_with_the_header_block)
{
    const juce::TemporaryFile folder;
    const juce::Time start (2024, 4, 1, 13, 45, 7, 0, true);
    auto first = diagnostics::open_log_file (folder.getFile(), "ORVN", "2.1.2373", start);
    auto second = diagnostics::open_log_file (folder.getFile(), "ORVN", "2.1.2373", start);
    first->logMessage ("one line");

    EXPECT_EQ (first->getLogFile().getFileName(), "ORVN2024-05-01_13-45-07.log");
    EXPECT_EQ (second->getLogFile().getFileName(), "ORVN2024-05-01_13-45-07(2).log");
    const std::regex name (R"(^ORVN\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(\(\d+\))?\.log$)");
    EXPECT_TRUE (std::regex_match (first->getLogFile().getFileName().toStdString(), name));
    EXPECT_TRUE (std::regex_match (second->getLogFile().getFileName().toStdString(), name));

    const auto text = first->getLogFile().loadFileAsString();
    juce::StringArray lines;
    lines.addTokens (text, "\n", "");
    ASSERT_GE (lines.size(), 5);
    EXPECT_EQ (lines[0], "\r");
    EXPECT_EQ (lines[1], juce::String::repeatedString ("*", 58) + "\r");
    EXPECT_EQ (lines[2], "Starting Log for ORVN 2.1.2373\r");
    EXPECT_TRUE (lines[3].startsWith ("Log started: "));
    EXPECT_TRUE (text.endsWith ("one line\r\n"));
    EXPECT_EQ (text.removeCharacters ("\r").length() + lines.size() - 1, text.length()); // every line ends in CRLF
    folder.getFile().deleteRecursively();
}

TEST (Sentry, the_program_logs_its_crash_folder_and_its_stderr_lines_and_the_log_is_the_current_logger)
{
    orvn_test::Temporary_home home;
    const auto result = orvn_test::run_crash_child ("log_only", home.get());
    ASSERT_EQ (result.exit_code, 0);
    const auto logs = orvn_test::log_folder_of (home.get()).findChildFiles (juce::File::findFiles, false, "*.log");
    ASSERT_EQ (logs.size(), 1);
    const auto text = logs[0].loadFileAsString().toStdString();
    EXPECT_THAT (text,
                 HasSubstr ("Crash database is at " +
                            orvn_test::crash_folder_of (home.get()).getFullPathName().toStdString() + "\r\n"));
    EXPECT_THAT (text, HasSubstr ("child runs log_only\r\n"));
    EXPECT_THAT (text, HasSubstr ("\r\nchild writes to clog\r\n"));
    EXPECT_THAT (text, HasSubstr ("\r\nchild writes to cerr from a thread\r\n"));
    EXPECT_THAT (text, Not (HasSubstr ("child ends")));
    EXPECT_TRUE (orvn_test::crash_folder_of (home.get()).isDirectory());
    EXPECT_TRUE (orvn_test::crash_folder_of (home.get()).findChildFiles (juce::File::findFiles, false).isEmpty());
}

TEST (Sentry, a_second_initialize_changes_nothing_and_a_settings_subfolder_moves_no_folder)
{
    orvn_test::Temporary_settings settings;
    zk::AppProperties::subfolder = "elsewhere";
    auto* sentry = Sentry::getInstance();
    sentry->initialize ("", "korvalis", "orvn", nullptr);
    EXPECT_TRUE (sentry->is_initialised());
    EXPECT_NE (juce::Logger::getCurrentLogger(), nullptr);
    const auto folder = sentry->crash_folder();
    EXPECT_EQ (folder, settings.user_folder().getChildFile ("ORVN/Crashes"));
    EXPECT_TRUE (sentry->log_file().isAChildOf (settings.user_folder().getChildFile ("ORVN/Logs")));

    sentry->initialize ("http://k@127.0.0.1:1/2", "other", "other", "9.9");
    juce::Logger::writeToLog ("after both");
    const auto text = sentry->log_file().loadFileAsString();
    EXPECT_EQ (text.indexOf ("Crash database is at"), text.lastIndexOf ("Crash database is at"));
    EXPECT_TRUE (text.contains ("after both"));
    Sentry::deleteInstance();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
}
} // namespace
