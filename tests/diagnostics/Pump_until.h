#pragma once

#include <chrono>

#include <juce_events/juce_events.h>

namespace orvn_test
{
// Lets the message thread run until the condition holds, for at most the limit.
template <typename Condition>
bool pump_until (Condition condition, std::chrono::milliseconds limit = std::chrono::seconds (20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}
} // namespace orvn_test
