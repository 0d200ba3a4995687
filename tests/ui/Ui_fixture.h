#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "orvn_ui/OrvnAirLookAndFeel.h"

// Every typeface is resolved through the default look-and-feel into a process-wide cache, so a
// test that draws text makes the theme the default and starts from an empty cache.
class Themed_test : public ::testing::Test
{
protected:
    Themed_test()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
    }
    ~Themed_test() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    OrvnAirLookAndFeel lookAndFeel{juce::Colour (0xff4c7aa8)};
};

inline juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

inline std::string hex (juce::Colour colour)
{
    return "0x" + colour.toString().toStdString();
}

// Images keep premultiplied pixels, so a translucent colour comes back a few steps off per channel.
inline ::testing::AssertionResult sameColour (juce::Colour actual, juce::uint32 expected, int tolerance = -1)
{
    juce::Colour const wanted (expected);
    if (tolerance < 0)
        tolerance = wanted.getAlpha() == 0xff ? 1 : 3;
    auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (actual.getAlpha() == wanted.getAlpha() && near (actual.getRed(), wanted.getRed()) &&
        near (actual.getGreen(), wanted.getGreen()) && near (actual.getBlue(), wanted.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << hex (actual) << " is not " << hex (wanted);
}

inline ::testing::AssertionResult samePixel (juce::Image const& image, int x, int y, juce::uint32 expected)
{
    return sameColour (image.getPixelAt (x, y), expected) << " at (" << x << ", " << y << ")";
}

// The smallest rectangle holding every pixel for which keep is true; empty when none is.
template <typename Predicate> juce::Rectangle<int> boundsOfPixels (juce::Image const& image, Predicate keep)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (keep (image.getPixelAt (x, y)))
            {
                left = std::min (left, x);
                top = std::min (top, y);
                right = std::max (right, x);
                bottom = std::max (bottom, y);
            }
    if (right < 0)
        return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

inline bool isDrawn (juce::Colour colour)
{
    return colour.getAlpha() != 0;
}
