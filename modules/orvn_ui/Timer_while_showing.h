#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// A page's periodic work, run only while the page is on screen. A page behind another tab
// or in a hidden window would otherwise wake the message thread for nothing many times a
// second. The timer starts when the page appears, with one tick at once so that what the
// page shows is current from its first paint, and stops when the page or a parent is hidden
// or leaves its window. Ways off the screen that JUCE does not announce (a minimised window,
// a window taken off the desktop) skip the ticks instead. Message thread.
class Timer_while_showing : private juce::ComponentMovementWatcher, private juce::Timer
{
public:
    Timer_while_showing (juce::Component& page, std::function<void()> tick, int interval_milliseconds);
    ~Timer_while_showing() override;

    Timer_while_showing (const Timer_while_showing&) = delete;
    Timer_while_showing& operator= (const Timer_while_showing&) = delete;

    bool is_running() const { return isTimerRunning(); }

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;
    void timerCallback() override;

    juce::Component& page;
    std::function<void()> tick;
    int interval;
};
