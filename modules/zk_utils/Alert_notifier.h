#pragma once

#include <juce_core/juce_core.h>

namespace zk
{
// Where every subsystem sends what the user must be told. The application shows an
// asynchronous warning window; tests record the calls.
class Alert_notifier
{
public:
    virtual ~Alert_notifier() = default;
    virtual void show_warning (const juce::String& title, const juce::String& message) = 0;
};

// Without a window system: one log line per alert.
class Log_alert_notifier : public Alert_notifier
{
public:
    void show_warning (const juce::String& title, const juce::String& message) override;
};
} // namespace zk
