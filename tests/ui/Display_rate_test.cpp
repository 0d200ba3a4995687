// Displays that name no refresh rate (this test's virtual framebuffer names none) take a
// desktop monitor's, and the window system paces a window's frames by it; a rate a display
// names is its own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "orvn_ui/Display_rate.h"

TEST (Display_rate, displays_without_a_refresh_rate_take_sixty_and_a_named_rate_stays)
{
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    ASSERT_FALSE (displays.displays.isEmpty());
    const auto own = displays.displays.getReference (0).verticalFrequencyHz;
    struct Case
    {
        std::optional<double> named, expected;
    };
    for (const auto& [named, expected] : {Case{std::nullopt, 60.0}, Case{0.0, 60.0}, Case{75.0, 75.0}})
    {
        displays.displays.getReference (0).verticalFrequencyHz = named;
        rate_unrated_displays();
        EXPECT_EQ (displays.displays.getReference (0).verticalFrequencyHz, expected) << named.value_or (-1.0);
    }
    displays.displays.getReference (0).verticalFrequencyHz = own;
}
