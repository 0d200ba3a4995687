#include "Timer_while_showing.h"

#include <utility>

namespace
{
// A frame this much early still counts as due, so that a tick every two frames of 60 Hz
// (33.3 ms) or three of 100 Hz (30 ms) serves an interval of 33 ms.
constexpr double early_ms = 4.0;
} // namespace

Timer_while_showing::Timer_while_showing (juce::Component& page_,
                                          std::function<void()> tick_,
                                          int interval_milliseconds,
                                          std::function<void()> hidden_)
    : juce::ComponentMovementWatcher (&page_), page (page_), tick (std::move (tick_)), hidden (std::move (hidden_)),
      interval (interval_milliseconds)
{
    // No tick here: the page that owns this is still being built.
    if (page.isShowing())
        start();
}

Timer_while_showing::~Timer_while_showing()
{
    frames.reset();
}

void Timer_while_showing::start()
{
    last_tick = juce::Time::getMillisecondCounterHiRes();
    frames.emplace (&page, [this] { frame(); });
}

void Timer_while_showing::componentVisibilityChanged()
{
    if (!page.isShowing())
    {
        const bool was_running = frames.has_value();
        frames.reset();
        if (was_running && hidden)
            hidden();
        return;
    }
    if (frames.has_value())
        return;
    start();
    tick();
}

void Timer_while_showing::frame()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now - last_tick + early_ms < static_cast<double> (interval) || !page.isShowing())
        return;
    last_tick = now;
    tick();
}
