#pragma once

#include <functional>

#include <juce_events/juce_events.h>

// Saves at most once per interval: a request after a quiet interval saves at once, later
// ones are gathered into one save when the interval is up, and one still waiting is saved
// when the throttle goes, so the last value always reaches the disk. Message thread.
class Settings_save_throttle : private juce::Timer
{
public:
    using Save = std::function<void()>;
    using Clock = std::function<juce::uint32()>;

    explicit Settings_save_throttle (
        Save save, int interval_ms = 1000, Clock clock = [] { return juce::Time::getMillisecondCounter(); });
    ~Settings_save_throttle() override;

    void request();
    // Saves now when a request is waiting.
    void flush();
    // Saves a waiting request once its interval is up by the clock. The timer calls it;
    // a test with a clock of its own calls it after moving the clock on.
    void save_if_due();

    bool is_pending() const { return pending; }
    int save_count() const { return saves; }

private:
    void timerCallback() override;
    void save_now();

    Save save;
    int interval_ms;
    Clock clock;
    bool pending = false;
    bool saved_before = false;
    juce::uint32 last_save_ms = 0;
    int saves = 0;
};
