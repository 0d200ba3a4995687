#pragma once

#include <juce_core/juce_core.h>

namespace diagnostics
{
// Turns a crash of this process into a record in the crash folder: "<uuid>.dmp", a
// minidump of the crashing thread, and "<uuid>.info", its side file. The constructor
// prepares everything (paths, buffers, an alternate signal stack for the calling thread)
// and installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP plus
// a terminate handler that notes the uncaught exception. The handler only writes the
// record and then lets the signal's default action end the process. Only one handler is
// installed at a time; nothing is installed while a debugger traces the process.
class Crash_handler
{
public:
    struct Setup
    {
        juce::File folder;
        juce::String release;
        juce::String environment;
        juce::File log;
    };

    explicit Crash_handler (const Setup& setup);
    ~Crash_handler();

    bool installed() const { return is_installed; }
    // The record the next crash will write.
    juce::File next_dump() const { return dump_file; }

    static bool debugger_attached();

private:
    bool is_installed = false;
    juce::File dump_file;

    JUCE_DECLARE_NON_COPYABLE (Crash_handler)
};

// Whether a crash should leave a record: true when a frame of the crashing backtrace, from
// the fourth on (past this function, the signal handler and the signal trampoline), lies
// in the image that holds this function, so that crashes inside library code alone (a
// thread started on a library function) are left to the system.
bool filter_callback (void* context);
} // namespace diagnostics
