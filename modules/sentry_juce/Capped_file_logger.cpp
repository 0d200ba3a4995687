/*
 * Counts the bytes written to a log file and stops at a limit, with a closing notice.
 */
#include "Capped_file_logger.h"

namespace diagnostics
{
// The base constructor runs first and writes the welcome text, so the size read afterwards
// includes it.
Capped_file_logger::Capped_file_logger (const juce::File& file, const juce::String& welcome, std::int64_t max_bytes_)
    : juce::FileLogger (file, welcome, 0), max_bytes (max_bytes_), written (file.getSize())
{
}

void Capped_file_logger::logMessage (const juce::String& message)
{
    const juce::ScopedLock guard (lock);
    if (full)
        return;
    // Each message is written as UTF-8 followed by CR LF.
    const auto size = static_cast<std::int64_t> (message.getNumBytesAsUTF8()) + 2;
    // With a limit of 100 and 90 written, 8 ASCII characters still fit and 9 do not. The notice
    // itself goes past the limit.
    if (written + size > max_bytes)
    {
        full = true;
        juce::FileLogger::logMessage ("The log file reached its limit of " + juce::String (max_bytes) +
                                      " bytes; later lines are left out.");
        return;
    }
    written += size;
    juce::FileLogger::logMessage (message);
}
} // namespace diagnostics
