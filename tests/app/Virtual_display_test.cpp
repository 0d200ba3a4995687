// The test programs' own X server, as JUCE meets it.
#include "common/X_errors.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
TEST (Virtual_display, a_window_is_asked_whether_it_shows_without_an_x_error)
{
    juce::Component window;
    window.setSize (200, 100);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    // Each question is a round trip: any error of an earlier request, such as the window's
    // making, is reported before the first one returns, and one of the question itself before
    // it returns.
    ASSERT_TRUE (window.isShowing());

    const auto before = orvn_test::x_error_count();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (window.isShowing());
    EXPECT_EQ (orvn_test::x_error_count(), before);
}
} // namespace
