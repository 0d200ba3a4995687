#pragma once

#include <juce_events/juce_events.h>

namespace orvn_test
{
// Lets the message thread run timers, repaints and replies for a while.
inline void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace orvn_test
