#include "Player/Player_time.h"

#include <cmath>

namespace orvn::remote::player_time
{
namespace
{
    // Far beyond any track, small enough that every field below converts to an int safely.
    constexpr double longest_time = 1.0e9;
} // namespace

double finiteOrZero (double value)
{
    return std::isfinite (value) ? value : 0.0;
}

orvn::Timecode toTimecode (double seconds)
{
    const auto t = juce::jlimit (0.0, longest_time, finiteOrZero (seconds));
    const auto hours = std::floor (t / 3600.0);
    auto rest = t - 3600.0 * hours;
    const auto minutes = std::floor (rest / 60.0);
    rest -= 60.0 * minutes;
    const auto whole = std::floor (rest);
    const auto hundredths = std::floor (100.0 * (rest - whole));
    auto field = [] (double v) { return static_cast<uint8_t> (static_cast<long long> (v) & 0xff); };
    return {field (hours), field (minutes), field (whole), field (hundredths)};
}

double toSeconds (const orvn::Timecode& start)
{
    return start.hours * 3600.0 + start.minutes * 60.0 + start.seconds + start.frames / 100.0;
}

juce::String gainText (float gain)
{
    if (!std::isfinite (gain) || gain <= 0.0f)
        return juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));
    return juce::String (20.0 * std::log10 ((double)gain), 2);
}
} // namespace orvn::remote::player_time
