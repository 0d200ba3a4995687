#pragma once

#include <memory>

#include "Alert_notifier.h"
#include "AnalogEQ/Source/DSP/AlertNotifier.h"

// The EQ's warnings reach the user the way the processor's own do.
class Eq_alert_bridge : public AnalogEQ::AlertNotifier
{
public:
    explicit Eq_alert_bridge (std::shared_ptr<Alert_notifier> target) : target (std::move (target)) {}
    void showWarning (const juce::String& title, const juce::String& message) override
    {
        target->show_warning (title, message);
    }

private:
    std::shared_ptr<Alert_notifier> target;
};
