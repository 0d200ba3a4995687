#pragma once

#include <functional>
#include <streambuf>

#include <juce_core/juce_core.h>

namespace diagnostics
{
// While it lives, std::clog and std::cerr still write everything to the stderr they had
// and also hand each whole line to the sink: a user who starts the program from the
// desktop never sees stderr, but has the log file. Lines are assembled per thread, so
// threads writing at once never mix their lines; the sink is called for one whole line at
// a time, never twice at once. What the sink itself writes to these streams (JUCE's file
// logger echoes to std::cerr in a debug build) is dropped, so no line reaches stderr twice.
// One at a time per process; the streams are restored when it goes. The streams are
// switched to it and back without a lock, so it is made before other threads write to
// them and goes after they stop.
class Standard_stream_tee
{
public:
    using Sink = std::function<void (const juce::String& line)>;

    explicit Standard_stream_tee (Sink sink);
    ~Standard_stream_tee();

    Standard_stream_tee (const Standard_stream_tee&) = delete;
    Standard_stream_tee& operator= (const Standard_stream_tee&) = delete;

    // While it lives, what this thread writes to the streams reaches stderr only: for a
    // logger that already writes the line to the log and echoes it to std::cerr.
    class Stderr_only
    {
    public:
        Stderr_only();
        ~Stderr_only();
        Stderr_only (const Stderr_only&) = delete;
        Stderr_only& operator= (const Stderr_only&) = delete;
    };

private:
    std::streambuf* clog_before = nullptr;
    std::streambuf* cerr_before = nullptr;
};
} // namespace diagnostics
