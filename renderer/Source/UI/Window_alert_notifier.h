#pragma once

#include "zk_utils/Alert_notifier.h"

// The program's alerts: a log line, then an asynchronous warning box, one per warning
// while it is open.
class Window_alert_notifier : public zk::Alert_notifier
{
public:
    void show_warning (const juce::String& title, const juce::String& message) override;
};
