/*
 * Checks a tee that hands finished lines from std::clog and std::cerr to a callback while the
 * bytes go on to the buffer the streams had before. The fixture points both streams at a buffer in
 * memory, and a test then builds a tee on top, so str() shows what stderr would have got and
 * logged_lines() what the log file got. The streams belong to the whole process, so order matters:
 * a tee has to go before the fixture puts the old buffers back, and before the log it writes to.
 */
#include "sentry_juce/Log_file.h"
#include "sentry_juce/Standard_stream_tee.h"

#include <cstdio>
#include <gmock/gmock.h>
#include <iostream>
#include <latch>
#include <map>
#include <mutex>
#include <thread>

namespace
{
// Takes the place of stderr; safe to write from several threads, as stderr is.
class Stderr_stand_in : public std::streambuf
{
public:
    std::string str() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return text;
    }

protected:
    // No put area is set up, so a single character arrives here at once. An eof carries no
    // character to store, and not_eof turns it into a value that reports success.
    int_type overflow (int_type c) override
    {
        if (!traits_type::eq_int_type (c, traits_type::eof()))
        {
            const std::lock_guard<std::mutex> hold (lock);
            text.push_back (traits_type::to_char_type (c));
        }
        return traits_type::not_eof (c);
    }

    // The block is appended under one lock, so the bytes of one write stay together whatever other
    // threads do.
    std::streamsize xsputn (const char* data, std::streamsize count) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        text.append (data, static_cast<std::size_t> (count));
        return count;
    }

private:
    mutable std::mutex lock;
    std::string text;
};

// A log file in a temporary folder, and std::clog and std::cerr pointed at a buffer that
// stands in for stderr while the test runs.
class Standard_stream_tee_test : public ::testing::Test
{
protected:
    Standard_stream_tee_test()
        : clog_before (std::clog.rdbuf (&stderr_stand_in)), cerr_before (std::cerr.rdbuf (&stderr_stand_in))
    {
    }

    ~Standard_stream_tee_test() override
    {
        std::clog.rdbuf (clog_before);
        std::cerr.rdbuf (cerr_before);
        folder.getFile().deleteRecursively();
    }

    // The callback looks up the log through the fixture at the time of the call, so the tee must
    // not be written through after the log has been reset.
    std::unique_ptr<diagnostics::Standard_stream_tee> tee_into_log()
    {
        return std::make_unique<diagnostics::Standard_stream_tee> ([this] (const juce::String& line)
                                                                   { log->logMessage (line); });
    }

    // The lines written after the header block, each with its CR.
    std::vector<std::string> logged_lines() const
    {
        juce::StringArray all;
        // Splitting at the line feed alone leaves the CR on each line; the empty last argument
        // turns off quote handling, so quotes in a message cannot join lines.
        all.addTokens (log->getLogFile().loadFileAsString(), "\n", "");
        std::vector<std::string> lines;
        bool header = true;
        for (const auto& line : all)
        {
            if (!header && line != "\r" && line.isNotEmpty())
                lines.push_back (line.toStdString());
            // Updated after the check above, so the "Log started: " line still counts as header
            // and the next line is the first that can be returned.
            header = header && !line.startsWith ("Log started: ");
        }
        return lines;
    }

    // Declared ahead of the log, whose initialiser needs the folder's path.
    const juce::TemporaryFile folder;
    std::unique_ptr<juce::FileLogger> log = diagnostics::open_log_file (folder.getFile(), "ORVN", "2.1.2373");
    Stderr_stand_in stderr_stand_in;
    std::streambuf* clog_before;
    std::streambuf* cerr_before;
};

TEST_F (Standard_stream_tee_test, each_line_written_to_clog_or_cerr_reaches_stderr_as_before_and_the_log_whole)
{
    {
        // Text left without a line end goes to stderr but must not turn up at the front of the
        // next tee's first log line.
        const auto earlier = tee_into_log();
        std::clog << "left unfinished under an earlier tee, ";
    }
    {
        const auto tee = tee_into_log();
        std::clog << "client connected" << std::endl;
        std::cerr << "Closing 127.0.0.1:5123: undecodable frame " << 42 << " of " << 7.5 << " bytes\n";
        // A flush does not end a line: three writes with a flush among them are logged as one.
        std::clog << "in ";
        std::clog << "three ";
        std::clog.flush();
        std::clog << "parts\n";
        std::cerr << "two\nlines\n";
        std::clog << "a CRLF line\r\n";
        std::cerr << "caf\xc3\xa9 and a bad byte \xff\n";
        std::clog << "no line end yet";
    }
    std::clog << " is never copied\n";

    EXPECT_EQ (stderr_stand_in.str(),
               "left unfinished under an earlier tee, client connected\n"
               "Closing 127.0.0.1:5123: undecodable frame 42 of 7.5 bytes\n"
               "in three parts\n"
               "two\nlines\n"
               "a CRLF line\r\n"
               "caf\xc3\xa9 and a bad byte \xff\n"
               "no line end yet is never copied\n");
    // The CRLF line has a single CR here, the same as the others, and the byte that is not UTF-8
    // shows as a question mark although stderr got it unchanged.
    const std::vector<std::string> expected{"client connected\r",
                                            "Closing 127.0.0.1:5123: undecodable frame 42 of 7.5 bytes\r",
                                            "in three parts\r",
                                            "two\r",
                                            "lines\r",
                                            "a CRLF line\r",
                                            "caf\xc3\xa9 and a bad byte ?\r"};
    EXPECT_EQ (logged_lines(), expected);
}

TEST_F (Standard_stream_tee_test, four_threads_writing_a_thousand_lines_each_at_once_never_mix_their_lines)
{
    constexpr int threads = 4, lines = 1000;
    {
        const auto tee = tee_into_log();
        std::vector<std::thread> writers;
        std::latch start (threads);
        for (int t = 0; t < threads; ++t)
            writers.emplace_back (
                [t, &start]
                {
                    // Two threads share each stream, so keeping unfinished lines apart by stream
                    // alone would mix them.
                    auto& stream = t % 2 == 0 ? std::clog : std::cerr;
                    start.arrive_and_wait();
                    // Many small writes per line, so the threads' writes alternate.
                    for (int n = 0; n < lines; ++n)
                        stream << "thread " << t << " line " << n << " of " << lines << ' ' << 'e' << 'n' << 'd' << 's'
                               << ' ' << "here" << std::endl;
                });
        // The threads must be done before the tee goes at the end of this block.
        for (auto& writer : writers)
            writer.join();
    }

    std::map<int, int> next;
    int torn = 0;
    for (const auto& line : logged_lines())
    {
        int t = -1, n = -1, total = -1;
        char end[16] = {};
        // The scan reads at most 15 characters into the 16 of end. The number check comes last, so
        // a line that fails earlier does not advance its thread's count; a lost or swapped line
        // shows as n differing from the count.
        if (std::sscanf (line.c_str(), "thread %d line %d of %d %15[^\r]", &t, &n, &total, end) != 4 ||
            total != lines || std::string (end) != "ends here" || !line.ends_with (" ends here\r") || n != next[t]++)
            ++torn;
    }
    EXPECT_EQ (torn, 0);
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ (next[t], lines) << "thread " << t;
}

// JUCE's file logger echoes each message to std::cerr in a debug build.
TEST_F (Standard_stream_tee_test, what_the_log_echoes_to_the_streams_reaches_stderr_once_and_the_log_once)
{
    {
        // The callback itself writes to std::cerr. That echo must reach neither stderr a second
        // time nor the callback again, which would recurse.
        const diagnostics::Standard_stream_tee tee (
            [this] (const juce::String& line)
            {
                log->logMessage (line);
                std::cerr << line << std::endl;
            });
        std::clog << "from a subsystem" << std::endl;
        // While this object lives, text goes to stderr and not to the callback. Declared after the
        // tee, it is destroyed first.
        const diagnostics::Standard_stream_tee::Stderr_only echo;
        std::cerr << "written to the log by JUCE's logger" << std::endl;
    }
    EXPECT_EQ (stderr_stand_in.str(), "from a subsystem\nwritten to the log by JUCE's logger\n");
    EXPECT_EQ (logged_lines(), std::vector<std::string>{"from a subsystem\r"});
}

TEST_F (Standard_stream_tee_test, once_removed_the_streams_write_to_stderr_only_even_with_the_log_gone)
{
    EXPECT_THROW (
        {
            const auto tee = tee_into_log();
            diagnostics::Standard_stream_tee second ([] (const juce::String&) {});
        },
        std::logic_error);
    EXPECT_EQ (std::clog.rdbuf(), &stderr_stand_in);
    EXPECT_EQ (std::cerr.rdbuf(), &stderr_stand_in);

    // The tee is made and removed in one statement, leaving the streams to work after the log it
    // wrote to is destroyed.
    tee_into_log().reset();
    const auto file = log->getLogFile();
    const auto before = file.loadFileAsString();
    log.reset();
    std::clog << "after the log" << std::endl;
    std::cerr << "and on cerr\n";
    EXPECT_EQ (stderr_stand_in.str(), "after the log\nand on cerr\n");
    EXPECT_EQ (file.loadFileAsString(), before);
}
} // namespace
