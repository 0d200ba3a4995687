#pragma once

#include <functional>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

// A page's periodic work, run only while the page is on screen. A page behind another tab
// or in a hidden window would otherwise wake the message thread for nothing many times a
// second. The ticks ride on the frames of the page's window rather than on a timer of their
// own: the window wakes the message thread for each frame anyway, and a timer of every page
// would add wake-ups of its own between the frames. A tick is due at the first frame at
// least the interval (less a little, so that a frame early by a few milliseconds counts)
// after the one before. The ticking starts when the page appears, with one tick at once so
// that what the page shows is current from its first paint, and stops when the page or a
// parent is hidden or leaves its window. Ways off the screen that JUCE does not announce (a
// minimised window, a window taken off the desktop) skip the ticks instead. Message thread.
class Timer_while_showing : private juce::ComponentMovementWatcher
{
public:
    // `hidden`, when given, is called each time the ticking stops because the page left the
    // screen.
    Timer_while_showing (juce::Component& page,
                         std::function<void()> tick,
                         int interval_milliseconds,
                         std::function<void()> hidden = {});
    ~Timer_while_showing() override;

    Timer_while_showing (const Timer_while_showing&) = delete;
    Timer_while_showing& operator= (const Timer_while_showing&) = delete;

    bool is_running() const { return frames.has_value(); }

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;
    void start();
    void frame();

    juce::Component& page;
    std::function<void()> tick;
    std::function<void()> hidden;
    int interval;
    double last_tick = 0.0;
    std::optional<juce::VBlankAttachment> frames;
};
