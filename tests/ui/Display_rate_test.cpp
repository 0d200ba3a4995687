// Displays that name no refresh rate (this test's virtual framebuffer names none) take a
// desktop monitor's, and the window system paces a window's frames by it; a rate a display
// names is its own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "orvn_ui/Display_rate.h"
#include "ui/Message_loop.h"

namespace
{
juce::Displays& desktop_displays()
{
    return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
}

// Puts back the rate the display named, for the cases that run after.
struct Kept_rate
{
    std::optional<double> own = desktop_displays().displays.getReference (0).verticalFrequencyHz;
    ~Kept_rate() { desktop_displays().displays.getReference (0).verticalFrequencyHz = own; }
};

// Unpaced, the window system would give a window 100 frames a second. A loaded machine only
// makes frames later, never sooner, so the mean gap between them is at least a 60 Hz frame's
// whatever else runs.
TEST (Display_rate, a_window_on_a_display_without_a_rate_gets_sixty_frames_a_second_at_most)
{
    ASSERT_FALSE (desktop_displays().displays.isEmpty());
    const Kept_rate kept;
    ASSERT_LT (kept.own.value_or (0.0), 1.0) << "the test display names a rate of its own";
    rate_unrated_displays();
    EXPECT_EQ (desktop_displays().displays.getReference (0).verticalFrequencyHz, unrated_display_hz);

    juce::Component window;
    window.setSize (100, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    std::vector<double> frames;
    const juce::VBlankAttachment paced (&window,
                                        [&frames] { frames.push_back (juce::Time::getMillisecondCounterHiRes()); });
    constexpr std::size_t counted = 40;
    ASSERT_TRUE (orvn_test::pump_until ([&] { return frames.size() > counted; }));
    const double mean_gap_ms = (frames[counted] - frames[0]) / counted;
    // Between a 60 Hz frame (16 ms as the timer rounds it) and a 100 Hz one.
    EXPECT_GT (mean_gap_ms, 14.0);
}

TEST (Display_rate, a_rate_a_display_names_stays)
{
    ASSERT_FALSE (desktop_displays().displays.isEmpty());
    const Kept_rate kept;
    desktop_displays().displays.getReference (0).verticalFrequencyHz = 75.0;
    rate_unrated_displays();
    EXPECT_EQ (desktop_displays().displays.getReference (0).verticalFrequencyHz, 75.0);
}
} // namespace
