#pragma once

#include <functional>

#include <juce_events/juce_events.h>

namespace orvn_test
{
// Lets the message thread run timers, repaints and replies for a while.
inline void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Pumps the message thread until the condition holds or a generous time has passed.
inline bool pump_until (const std::function<bool()>& condition, int limit_ms = 30000)
{
    const auto give_up = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limit_ms);
    while (!condition() && juce::Time::getMillisecondCounter() < give_up)
        pump (10);
    return condition();
}
} // namespace orvn_test
