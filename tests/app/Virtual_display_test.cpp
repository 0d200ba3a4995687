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
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    const auto before = orvn_test::x_error_count();
    // Each question is a round trip: an error would be reported before it returns.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (window.isShowing());
    EXPECT_EQ (orvn_test::x_error_count(), before);
}
} // namespace
