#pragma once

#include <functional>
#include <utility>

#include <juce_events/juce_events.h>

// A call made once, a while after it was asked for. Owned by what it serves, so a call still
// pending when its owner goes goes with it (a one-off juce::Timer::callAfterDelay would outlive
// it, and leak when the loop ends first). Asking again restarts the wait.
class Delayed_call : private juce::Timer
{
public:
    explicit Delayed_call (std::function<void()> call_) : call (std::move (call_)) {}
    ~Delayed_call() override { stopTimer(); }

    void start (int milliseconds) { startTimer (milliseconds); }
    bool pending() const { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        stopTimer();
        call();
    }

    std::function<void()> call;
};
