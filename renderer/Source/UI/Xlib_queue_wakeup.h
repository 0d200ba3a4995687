#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE handles the X server's events when the connection's socket turns readable. Events that
// Xlib has already read into its own queue, while the message thread waited for the reply to
// some request (a window's geometry or property, the input focus), leave the socket empty and
// wait there until some other event comes: a window resized from outside keeps its old size,
// layout and title meanwhile, for good when nothing else happens. This sends an empty message
// to a window of the program whenever events wait in that queue, which wakes JUCE's reader to
// handle them all. One for the program covers each of its windows: a window resized from
// outside, and the area a closed window uncovered, whose expose events wait in the same queue.
class Xlib_queue_wakeup : private juce::Timer
{
public:
    Xlib_queue_wakeup();
    ~Xlib_queue_wakeup() override;

private:
    void timerCallback() override;
};
