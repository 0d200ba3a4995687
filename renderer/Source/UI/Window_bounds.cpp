/*
 * Reads and writes window bounds as text and fits them to the connected displays. Parsing
 * tolerates missing numbers but rejects a malformed one, and fitting then settles the size before
 * the position.
 */
#include "Window_bounds.h"

namespace window_bounds
{
std::optional<juce::Rectangle<int>> parse (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ",; \t\r\n", "");
    int numbers[4] = {};
    int found = 0;
    for (const auto& part : parts)
    {
        // Two separators in a row, as in "10, 20", give an empty token.
        if (part.isEmpty())
            continue;
        // Whatever follows the fourth number is ignored, even text that is no number.
        if (found == 4)
            break;
        const auto digits = part.startsWithChar ('-') ? part.substring (1) : part;
        // Nine digits at most keep the value within an int.
        if (digits.isEmpty() || !digits.containsOnly ("0123456789") || digits.length() > 9)
            return std::nullopt;
        numbers[found++] = part.getIntValue();
    }
    if (found == 0)
        return std::nullopt;
    return juce::Rectangle<int> (
        numbers[0], numbers[1], std::max (numbers[2], min_width), std::max (numbers[3], min_height));
}

juce::String to_text (juce::Rectangle<int> bounds)
{
    return bounds.toString();
}

juce::Rectangle<int> fit_to_displays (juce::Rectangle<int> bounds, const std::vector<Display_area>& displays)
{
    const Display_area* best = nullptr;
    long long best_overlap = -1;
    for (const auto& display : displays)
    {
        const auto overlap = display.total.getIntersection (bounds);
        const auto area = static_cast<long long> (overlap.getWidth()) * overlap.getHeight();
        if (area >= best_overlap)
        {
            best_overlap = area;
            best = &display;
        }
    }
    if (best == nullptr)
        return bounds;
    const auto user = best->user;
    // A small display wins over the minimum size: a user area 300 wide gives a window 300 wide.
    bounds.setSize (std::min (bounds.getWidth(), user.getWidth()), std::min (bounds.getHeight(), user.getHeight()));
    return bounds.constrainedWithin (user);
}
} // namespace window_bounds
