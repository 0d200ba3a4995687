#pragma once

#include "Consent.h"
#include "Crash_feedback.h"
#include "Crash_handler.h"
#include "Standard_stream_tee.h"

#include <atomic>
#include <memory>
#include <string>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

// Crash reporting and the run's log file. The constructor opens the log file; initialize
// makes it JUCE's current logger, copies every line written to std::clog and std::cerr
// into it (whatever the crash-report settings) and installs the crash handler, which only writes a
// record; the records of earlier runs are dealt with by process_pending_reports, once the
// user's choice can be read and the program's window shows.
class Sentry : public juce::DeletedAtShutdown
{
public:
    using ExceptionHandler = diagnostics::Crash_handler;

    Sentry();
    ~Sentry() override;

    // Once per process; later calls change nothing. An empty DSN still sets up the log and
    // the crash handler: the records are then only kept. A null release means the program's.
    void initialize (const char* dsn, const char* organisationSlug, const char* projectSlug, const char* release);

    // Message thread. Stores the defaults of the program's consent `keys` in its settings
    // store, reads the user's choice there, then queues the handling of earlier runs' crash
    // records on the pool: each is uploaded, kept or deleted as chosen. Then, on the message thread,
    // `feedback` (if it still exists) is asked about the newest kept record ("ask", with a
    // valid address) or offered the newest id the server took ("always").
    void process_pending_reports (const diagnostics::Settings_store& store,
                                  diagnostics::Consent_keys keys,
                                  std::weak_ptr<diagnostics::Crash_feedback> feedback = {});

    juce::File log_file() const;
    juce::File crash_folder() const { return crashDatabase; }
    bool is_initialised() const { return initialised; }

    // The program whose folders and log name are used; set before the first getInstance().
    static juce::String program_name;
    static const char* const program_version;

    JUCE_DECLARE_SINGLETON (Sentry, false)

    juce::ThreadPool pool{1};

private:
    std::string dsn;
    std::unique_ptr<ExceptionHandler> exceptionHandler;
    juce::String organisationSlug;
    juce::String projectSlug;
    juce::String userEmail;
    juce::String userName;
    juce::File crashDatabase;
    std::unique_ptr<juce::FileLogger> fileLogger;
    std::unique_ptr<juce::Logger> currentLogger;
    std::unique_ptr<diagnostics::Standard_stream_tee> streamTee;
    bool initialised = false;
    std::atomic<bool> stopping{false};

    JUCE_DECLARE_NON_COPYABLE (Sentry)
};
