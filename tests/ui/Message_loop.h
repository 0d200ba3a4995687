#pragma once

#include <juce_events/juce_events.h>

namespace orvn_test
{
// Lets the message thread run timers, repaints and replies for a while.
inline void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Timers run late on a loaded machine, and later still under a sanitizer; bounds on how soon
// a timer fires allow this much on top.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double timer_slack_ms = 1000.0;
#else
inline constexpr double timer_slack_ms = 250.0;
#endif
} // namespace orvn_test
