#pragma once

#include <juce_core/juce_core.h>

namespace orvn_test
{
// Collects what is written through JUCE's logger while it lives.
class Log_capture : public juce::Logger
{
public:
    Log_capture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~Log_capture() override { juce::Logger::setCurrentLogger (previous); }

    juce::String text() const
    {
        const juce::ScopedLock hold (lock);
        return lines.joinIntoString ("\n");
    }

protected:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock hold (lock);
        lines.add (message);
    }

private:
    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray lines;
};
} // namespace orvn_test
