#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <string>

#include "orvn_osc/OSCLogger.h"

// Keeps the most recent OSC log lines in memory, each with the wall-clock time, for the
// OSC log window. Writers may be on any thread.
class CachingOSCLogger : public OSCLogger
{
public:
    using Clock = std::function<juce::Time()>;

    // The clock is a seam for tests; the program reads the wall clock.
    explicit CachingOSCLogger (Clock clock = [] { return juce::Time::getCurrentTime(); });

    using OSCLogger::log;
    void log (const std::string& message) override;

    // For the reader: when lines were appended since the last call, copies them into
    // `out`, clears the flag and returns true; otherwise leaves `out` alone.
    bool copyLinesIfChanged (std::deque<std::string>& out);

    std::deque<std::string> copyLines() const;

    // With more than this many lines held, the oldest goes before the next is appended,
    // so 41 lines stay after an append.
    static constexpr size_t max_lines_before_append = 40;

    std::atomic<bool> changed{true};
    mutable juce::CriticalSection lock;
    std::deque<std::string> lines;

private:
    Clock clock;
};
