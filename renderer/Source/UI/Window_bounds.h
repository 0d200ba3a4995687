#pragma once

#include <optional>
#include <vector>

#include <juce_graphics/juce_graphics.h>

// The main window's stored bounds: "x y w h" (commas, semicolons and white space also
// separate; missing numbers are 0).
namespace window_bounds
{
constexpr int min_width = 400;
constexpr int min_height = 400;

// Nothing when the text holds no number where one is expected; otherwise the bounds,
// never smaller than the window's limits, so a bad value cannot hide the window.
std::optional<juce::Rectangle<int>> parse (const juce::String& text);

juce::String to_text (juce::Rectangle<int> bounds);

struct Display_area
{
    juce::Rectangle<int> total;
    juce::Rectangle<int> user;
};

// Moves the bounds into the user area of the display they overlap most (the last
// display on a tie, so bounds on a display that is gone land on the last one), shrunk
// to fit.
juce::Rectangle<int> fit_to_displays (juce::Rectangle<int> bounds, const std::vector<Display_area>& displays);
} // namespace window_bounds
