/*
 * Formats each message with the time and keeps a bounded queue of lines that a reader copies out.
 * The lock guards the queue, while the atomic flag lets a polling reader leave without locking
 * when nothing is new.
 */
#include "orvn_osc/CachingOSCLogger.h"

CachingOSCLogger::CachingOSCLogger (Clock clock_to_use) : clock (std::move (clock_to_use)) {}

void CachingOSCLogger::log (const std::string& message)
{
    // Built before the lock: the clock and the translation need no guard.
    const auto time_text = clock().toString (true, true, true, true);
    // The time goes in first, so a "{time}" inside the message stays as sent.
    const auto line = juce::translate ("[{time}] {message}")
                          .replace ("{time}", time_text)
                          .replace ("{message}", juce::String::fromUTF8 (message.data(), (int)message.size()))
                          .toStdString();

    const juce::ScopedLock guard (lock);
    if (lines.size() > max_lines_before_append)
        lines.pop_front();
    lines.push_back (line);
    changed = true;
}

bool CachingOSCLogger::copyLinesIfChanged (std::deque<std::string>& out)
{
    if (!changed.load())
        return false;
    const juce::ScopedLock guard (lock);
    // Cleared under the lock: an append is either in this copy or sets the flag again afterwards.
    changed = false;
    out = lines;
    return true;
}

std::deque<std::string> CachingOSCLogger::copyLines() const
{
    const juce::ScopedLock guard (lock);
    return lines;
}
