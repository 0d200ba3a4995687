#pragma once

#include <cstdint>
#include <memory>

#include <juce_core/juce_core.h>

namespace diagnostics
{
struct Log_file_limits
{
    // Past this a log takes no more lines (one says so).
    std::int64_t max_bytes = 10 * 1024 * 1024;
    // The program's logs kept in the folder, this run's included; older ones are removed.
    int kept_logs = 20;
};

// This run's log: <program>YYYY-MM-DD_hh-mm-ss.log in the folder, local start time, the
// first free "(n)" name when another run started in the same second. JUCE's file logger
// writes the header block and CRLF line ends and appends every message at once. Only the
// newest logs of the program stay in the folder.
std::unique_ptr<juce::FileLogger> open_log_file (const juce::File& folder,
                                                 const juce::String& program,
                                                 const juce::String& version,
                                                 juce::Time start = juce::Time::getCurrentTime(),
                                                 Log_file_limits limits = {});
} // namespace diagnostics
