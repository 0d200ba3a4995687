/*
 * Writes a warning to std::clog as "title: message" and flushes it.
 */
#include "Alert_notifier.h"

#include <iostream>

namespace zk
{
void Log_alert_notifier::show_warning (const juce::String& title, const juce::String& message)
{
    std::clog << title << ": " << message << std::endl;
}
} // namespace zk
