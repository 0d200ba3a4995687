/*
 * Routes the program's messages into one log file, sets up crash recording and handles the records
 * of earlier runs in the background. initialize() has to come before process_pending_reports(),
 * which copies the address, slugs and crash folder stored there. The slow work runs as a pool job
 * that reads members through `this`, so the destructor ends the pool before the rest. Results go
 * back to the message thread in callbacks that hold only copies and a weak pointer.
 */
#include "Sentry.h"

#include "Consent.h"
#include "Crash_uploader.h"
#include "Diagnostics_folders.h"
#include "Dsn.h"
#include "Log_file.h"

// Read by the constructor for the log and again by initialize() for the crash folder; a change in
// between would put the two under different names.
juce::String Sentry::program_name = "ORVN";
const char* const Sentry::program_version = "2.1.2373";

JUCE_IMPLEMENT_SINGLETON (Sentry)

namespace
{
// JUCE's messages go to the file; the file logger's own echo to std::cerr (a debug build's)
// stays on stderr and is not copied back into the file.
class Echoed_file_logger : public juce::Logger
{
public:
    // Keeps only a reference, so the file logger has to outlive this object; Sentry declares it
    // earlier and so destroys it later.
    explicit Echoed_file_logger (juce::FileLogger& file_) : file (file_) {}

protected:
    void logMessage (const juce::String& message) override
    {
        // Works by its lifetime: it has to stay in scope until logMessage has returned.
        const diagnostics::Standard_stream_tee::Stderr_only echo;
        file.logMessage (message);
    }

private:
    juce::FileLogger& file;
};
} // namespace

Sentry::Sentry()
{
    fileLogger = diagnostics::open_log_file (diagnostics::logs_folder (program_name), program_name, program_version);
}

Sentry::~Sentry()
{
    // The pool stops before anything its job reads goes away; an upload in flight is dropped.
    stopping = true;
    // Asks the running job to stop and waits up to 10 seconds for it. `stopping` is set beforehand
    // so that an upload can see it through settings.http.abort.
    pool.removeAllJobs (true, 10000);
    // The tee's callback holds a raw pointer to the file logger, so the tee ends while that still
    // exists.
    streamTee.reset();
    // JUCE doesn't own its current logger and would be left with a dangling pointer. A logger that
    // someone else has set since is left in place.
    if (currentLogger != nullptr && juce::Logger::getCurrentLogger() == currentLogger.get())
        juce::Logger::setCurrentLogger (nullptr);
    clearSingletonInstance();
}

juce::File Sentry::log_file() const
{
    return fileLogger != nullptr ? fileLogger->getLogFile() : juce::File();
}

void Sentry::initialize (const char* dsnText, const char* organisation, const char* project, const char* release)
{
    if (initialised)
        return;
    initialised = true;
    // Null becomes empty here, as building a std::string from a null pointer is undefined.
    dsn = dsnText != nullptr ? dsnText : "";
    organisationSlug = organisation != nullptr ? organisation : "";
    projectSlug = project != nullptr ? project : "";

    // Set before the first writeToLog below, so that the crash folder's path reaches the log file.
    currentLogger = std::make_unique<Echoed_file_logger> (*fileLogger);
    juce::Logger::setCurrentLogger (currentLogger.get());
    streamTee = std::make_unique<diagnostics::Standard_stream_tee> ([file = fileLogger.get()] (const juce::String& line)
                                                                    { file->logMessage (line); });

    crashDatabase = diagnostics::crashes_folder (program_name);
    juce::Logger::writeToLog ("Crash database is at " + crashDatabase.getFullPathName());
    // Created before the crash handler is given the folder, so it is in place when crashes begin
    // to be caught.
    crashDatabase.createDirectory();

    // SENTRY_DSN and SENTRY_RELEASE are not read: the address and release are the program's.
    diagnostics::Crash_handler::Setup setup;
    setup.folder = crashDatabase;
    setup.release = release != nullptr ? juce::String (release) : juce::String (program_version);
    setup.environment = juce::SystemStats::getEnvironmentVariable ("SENTRY_ENVIRONMENT", {});
    setup.log = log_file();
    exceptionHandler = std::make_unique<ExceptionHandler> (setup);
    if (!exceptionHandler->installed())
        juce::Logger::writeToLog ("A debugger is attached: crashes are left to it");

    // Only pre-filled into the feedback form, where the user sees it; never in a report.
    userEmail = {};
    userName = juce::SystemStats::getFullUserName();
}

void Sentry::process_pending_reports (const diagnostics::Settings_store& store,
                                      diagnostics::Consent_keys keys,
                                      std::weak_ptr<diagnostics::Crash_feedback> feedback)
{
    // Comes before the choice is read, so that a first run finds the defaults.
    diagnostics::store_consent_defaults (store, keys);
    const auto consent = diagnostics::crash_upload_consent (store.values);
    // Filled here and captured by value, so the later callbacks need nothing from this object.
    diagnostics::Crash_feedback_context context;
    context.dsn = dsn;
    context.organisation = organisationSlug;
    context.project = projectSlug;
    context.program_name = program_name;
    context.user_name = userName;
    context.user_email = userEmail;
    context.crash_folder = crashDatabase;

    // Captures `this` for the address, the crash folder and `stopping`; the destructor's wait for
    // the pool is what keeps these alive.
    pool.addJob (
        [this, consent, context, feedback]
        {
            diagnostics::Crash_upload_settings settings;
            settings.dsn = dsn;
            settings.http.abort = &stopping;
            settings.consent = consent;
            const auto outcome = diagnostics::process_crash_records (crashDatabase, settings);
            // Checked after the records are dealt with: uploading and deleting don't depend on
            // anyone being there to ask.
            if (stopping || feedback.expired())
                return;
            // Nobody is asked about a report that could not be sent anywhere.
            if (consent == diagnostics::Crash_upload_consent::ask && !outcome.kept.isEmpty() &&
                diagnostics::parse_dsn (dsn).has_value())
            {
                const auto newest = outcome.kept.getFirst();
                juce::MessageManager::callAsync (
                    [feedback, context, newest]
                    {
                        // Locked again because the receiver may have gone between queueing and
                        // running; the lock then keeps it alive during the call.
                        if (const auto asker = feedback.lock())
                            asker->ask (context, newest);
                    });
            }
            else if (consent == diagnostics::Crash_upload_consent::always && !outcome.taken_event_ids.isEmpty())
            {
                const auto newest = outcome.taken_event_ids[0];
                juce::MessageManager::callAsync (
                    [feedback, context, newest]
                    {
                        if (const auto asker = feedback.lock())
                            asker->offer (context, newest);
                    });
            }
        });
}
