#include "Timer_while_showing.h"

#include <utility>

Timer_while_showing::Timer_while_showing (juce::Component& page_,
                                          std::function<void()> tick_,
                                          int interval_milliseconds)
    : juce::ComponentMovementWatcher (&page_), page (page_), tick (std::move (tick_)), interval (interval_milliseconds)
{
    // No tick here: the page that owns this is still being built.
    if (page.isShowing())
        startTimer (interval);
}

Timer_while_showing::~Timer_while_showing()
{
    stopTimer();
}

void Timer_while_showing::componentVisibilityChanged()
{
    if (!page.isShowing())
    {
        stopTimer();
        return;
    }
    if (isTimerRunning())
        return;
    startTimer (interval);
    tick();
}

void Timer_while_showing::timerCallback()
{
    if (page.isShowing())
        tick();
}
