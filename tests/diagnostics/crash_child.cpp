// Started by the crash tests: sets up crash reporting as the program does, then crashes
// in the way its first argument names. A second argument is the crash-report address.
#include "sentry_juce/Sentry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
volatile int* volatile nowhere = nullptr;

[[gnu::noinline]] void write_through_null_pointer()
{
    *nowhere = 42;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline]] int overflow_stack (int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char> (depth);
    return overflow_stack (depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

[[gnu::noinline]] void throw_uncaught()
{
    throw std::runtime_error ("boom");
}

int run (const std::string& mode)
{
    if (mode == "null_write")
        write_through_null_pointer();
    else if (mode == "uncaught")
    {
        // An exception leaving a noexcept function ends in std::terminate.
        [&]() noexcept { throw_uncaught(); }();
    }
    else if (mode == "second_thread")
    {
        std::thread worker (write_through_null_pointer);
        worker.join();
    }
    else if (mode == "two_threads")
    {
        std::thread first (write_through_null_pointer);
        std::thread second (write_through_null_pointer);
        first.join();
        second.join();
    }
    else if (mode == "stack_overflow")
        return overflow_stack (0);
    else if (mode == "library_thread")
    {
        // A thread that runs only C library code.
        pthread_t thread;
        pthread_create (&thread, nullptr, reinterpret_cast<void* (*)(void*)> (&abort), nullptr);
        pthread_join (thread, nullptr);
    }
    else if (mode == "log_only")
    {
        std::clog << "child writes to clog" << std::endl;
        std::thread ([] { std::cerr << "child writes to cerr from a thread\n"; }).join();
        return 0;
    }
    else if (mode == "start")
    {
        // The next start: earlier records are dealt with once the user's choice is known.
        auto* sentry = Sentry::getInstance();
        sentry->process_pending_reports (diagnostics::orvn_settings_store(),
                                         diagnostics::Consent_keys::crash_reports_and_telemetry);
        while (sentry->pool.getNumJobs() > 0)
            juce::Thread::sleep (10);
        return 0;
    }
    return 3;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;
    auto* sentry = Sentry::getInstance();
    sentry->initialize (argc > 2 ? argv[2] : "", "korvalis", "orvn", nullptr);
    juce::Logger::writeToLog ("child runs " + juce::String (argv[1]));
    std::printf ("%s\n", sentry->log_file().getFullPathName().toRawUTF8());
    std::fflush (stdout);
    const auto result = run (argv[1]);
    Sentry::deleteInstance();
    // The streams are the process's own again, with the log gone.
    std::clog << "child ends " << argv[1] << std::endl;
    return result;
}
