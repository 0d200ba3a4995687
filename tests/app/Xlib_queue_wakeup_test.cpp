// The framework's X declarations, for the program's own connection to the display.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <gtest/gtest.h>

#include "UI/Xlib_queue_wakeup.h"
#include "ui/Message_loop.h"

// Another client resizes the window, and the program's connection reads the news while it waits
// for a reply of its own: the events sit in Xlib's queue and the socket stays quiet. The
// window takes its new size all the same.
TEST (Xlib_queue_wakeup, a_resize_read_into_xlibs_queue_reaches_the_window)
{
    struct Painted_window : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black);
            ++paints;
        }
        int paints = 0;
    } window;
    window.setSize (400, 300);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    const Xlib_queue_wakeup wakeup;
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    const auto handle = reinterpret_cast<::Window> (peer->getNativeHandle());
    // Mapped and drawn, every message of its start handled, and every request of its own at the
    // server: nothing of the window's start can come after the other client's resize.
    XWindowAttributes attributes{};
    ASSERT_TRUE (orvn_test::pump_until (
        [&]
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            return XGetWindowAttributes (display, handle, &attributes) != 0 && attributes.map_state == IsViewable &&
                   window.paints > 0;
        }));
    bool handled = false;
    juce::MessageManager::callAsync ([&] { handled = true; });
    ASSERT_TRUE (orvn_test::pump_until ([&] { return handled; }));
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
    }

    auto* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    XResizeWindow (other, handle, 700, 500);
    XSync (other, False);
    XCloseDisplay (other);
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
        ASSERT_GT (XEventsQueued (display, QueuedAlready), 0) << "the resize is in Xlib's queue";
    }

    EXPECT_TRUE (orvn_test::pump_until ([&] { return window.getWidth() == 700 && window.getHeight() == 500; }))
        << window.getWidth() << " x " << window.getHeight();
    window.removeFromDesktop();
}
