// The message loop as the program runs it, for benchmarks that time work passing through
// it. JUCE's runDispatchLoopUntil sleeps a whole millisecond whenever the queue is empty,
// which adds up to that to every delivery it is meant to measure; this loop instead waits
// in the event loop's poll until a message or an event arrives, as the program's own does.
#pragma once

#include <chrono>
#include <functional>

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own dispatch step (juce_linux_Messaging.cpp), which runDispatchLoop uses: with false
// it waits for the next message or event and dispatches it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace bench
{
class Message_loop
{
public:
    // A loop waiting on an empty queue would never look at its deadline or its condition:
    // a timer of its own wakes it this often.
    explicit Message_loop (int wake_milliseconds = 10) : wake (wake_milliseconds) {}

    // Dispatches until done() holds or the timeout passes; true when done() held.
    bool run_until (const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        const auto give_up = std::chrono::steady_clock::now() + timeout;
        while (!done())
        {
            if (std::chrono::steady_clock::now() >= give_up)
                return false;
            juce::dispatchNextMessageOnSystemQueue (false);
        }
        return true;
    }

    void run_for (std::chrono::milliseconds duration)
    {
        run_until ([] { return false; }, duration);
    }

private:
    struct Wake_timer : juce::Timer
    {
        explicit Wake_timer (int period) { startTimer (period); }
        ~Wake_timer() override { stopTimer(); }
        void timerCallback() override {}
    };
    Wake_timer wake;
};
} // namespace bench
