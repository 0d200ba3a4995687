/*
 * Spaces out calls to save: request either saves at once or sets pending and a timer, and save_now
 * is the one place that calls save and restarts the interval.
 */
#include "zk_utils/Settings_save_throttle.h"

#include <algorithm>

Settings_save_throttle::Settings_save_throttle (Save save_, int interval, Clock clock_)
    : save (std::move (save_)), interval_ms (interval), clock (std::move (clock_))
{
}

Settings_save_throttle::~Settings_save_throttle()
{
    stopTimer();
    flush();
}

void Settings_save_throttle::request()
{
    // Unsigned, so it survives the counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const auto since = clock() - last_save_ms;
    if (!saved_before || since >= static_cast<juce::uint32> (interval_ms))
    {
        save_now();
        return;
    }
    pending = true;
    if (!isTimerRunning())
        startTimer (std::max (1, interval_ms - static_cast<int> (since)));
}

void Settings_save_throttle::flush()
{
    if (pending)
        save_now();
}

void Settings_save_throttle::save_if_due()
{
    if (!pending)
        return;
    const auto since = clock() - last_save_ms;
    if (since >= static_cast<juce::uint32> (interval_ms))
    {
        stopTimer();
        save_now();
    }
    else if (!isTimerRunning())
        startTimer (std::max (1, interval_ms - static_cast<int> (since)));
}

void Settings_save_throttle::timerCallback()
{
    stopTimer();
    save_if_due();
}

void Settings_save_throttle::save_now()
{
    // The state is set before the call, so a request made inside save is not lost.
    pending = false;
    saved_before = true;
    last_save_ms = clock();
    ++saves;
    save();
}
