#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

class CachingOSCLogger;

// "ORVN OSC Log": the OSC log in a window of its own.
class OSCLogWindow : public juce::DocumentWindow
{
public:
    // `close` deletes the window (the application empties its slot).
    OSCLogWindow (std::function<void()> close, CachingOSCLogger& logger);
    void closeButtonPressed() override;

private:
    std::function<void()> close;
};
