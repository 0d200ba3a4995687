#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

namespace diagnostics
{
// A file logger that stops at a size: past it, one line says so and later messages are
// left out, so that a peer which makes the program log in a loop cannot fill the disk.
class Capped_file_logger : public juce::FileLogger
{
public:
    Capped_file_logger (const juce::File& file, const juce::String& welcome, std::int64_t max_bytes);

    void logMessage (const juce::String& message) override;

private:
    juce::CriticalSection lock;
    std::int64_t max_bytes;
    std::int64_t written = 0;
    bool full = false;
};
} // namespace diagnostics
