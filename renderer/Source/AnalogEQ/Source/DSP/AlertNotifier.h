#pragma once

#include <juce_core/juce_core.h>

namespace AnalogEQ
{
// Where the EQ sends the warnings meant for the user; the application shows them as alert
// windows, tests record them.
class AlertNotifier
{
public:
    virtual ~AlertNotifier() = default;
    virtual void showWarning (const juce::String& title, const juce::String& message) = 0;
};
} // namespace AnalogEQ
