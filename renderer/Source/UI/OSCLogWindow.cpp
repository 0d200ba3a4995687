/*
 * Opens a floating, resizable window that owns its log component, and leaves its own deletion to
 * the callback it was given.
 */
#include "OSCLogWindow.h"

#include "OSCLogComponent.h"

OSCLogWindow::OSCLogWindow (std::function<void()> close_, CachingOSCLogger& logger)
    : juce::DocumentWindow ("ORVN OSC Log", juce::Colour (0xff252525), juce::DocumentWindow::allButtons, true),
      close (std::move (close_))
{
    setUsingNativeTitleBar (false);
    setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, true);
    setContentOwned (new OSCLogComponent (logger), true);
    setResizable (true, true);
    setAlwaysOnTop (true);
    setResizeLimits (400, 400, 10000, 10000);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    toFront (true);
}

void OSCLogWindow::closeButtonPressed()
{
    // Deletes this window: nothing may touch it afterwards.
    auto fn = close;
    // Runs the local copy, because the member dies with the window and would be destroyed in the
    // middle of its own call.
    fn();
}
