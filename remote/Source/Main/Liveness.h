#pragma once

#include <juce_core/juce_core.h>

namespace orvn::remote
{
// The renderer counts as present while its last answer of a kind is under a second old.
struct Liveness
{
    static constexpr double window_ms = 1000.0;

    static double now() { return juce::Time::getMillisecondCounterHiRes(); }
    // A time of 0 (nothing heard yet) is never recent.
    static bool isRecent (double last_reply_ms) { return last_reply_ms > 0.0 && now() - last_reply_ms < window_ms; }
};
} // namespace orvn::remote
