#pragma once

#include <memory>

#include <juce_core/juce_core.h>

namespace diagnostics
{
// This run's log: <program>YYYY-MM-DD_hh-mm-ss.log in the folder, local start time, the
// first free "(n)" name when another run started in the same second. JUCE's file logger
// writes the header block and CRLF line ends and appends every message at once.
std::unique_ptr<juce::FileLogger> open_log_file (const juce::File& folder,
                                                 const juce::String& program,
                                                 const juce::String& version,
                                                 juce::Time start = juce::Time::getCurrentTime());
} // namespace diagnostics
