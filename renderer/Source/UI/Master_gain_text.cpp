#include "Master_gain_text.h"

#include <cmath>

#include "zk_utils/Number_text.h"

namespace master_gain_text
{
namespace
{
    constexpr double floor_db = -200.0;
    constexpr double silent_db = -100.0;
} // namespace

juce::String from_gain (double gain)
{
    const double db = gain > 0.0 ? std::max (20.0 * std::log10 (gain), floor_db) : floor_db;
    if (db <= silent_db)
        return "-INF";
    return (db > 0.0 ? "+" : "") + juce::String (db, 1);
}

double to_gain (const juce::String& text)
{
    // Reads "inf" and "nan" too: "-INF" is far below the floor, and NaN compares false.
    const double db = zk::number_at_start (text);
    return db > floor_db ? std::pow (10.0, db / 20.0) : 0.0;
}
} // namespace master_gain_text
