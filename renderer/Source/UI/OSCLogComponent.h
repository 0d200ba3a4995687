#pragma once

#include <deque>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

class CachingOSCLogger;

// The OSC log window's content: the held lines of the OSC log, looked at once a second.
class OSCLogComponent : public juce::Component, private juce::Timer
{
public:
    explicit OSCLogComponent (CachingOSCLogger& logger);

    void resized() override;
    void paint (juce::Graphics&) override {}

    // One refresh, as the timer does it.
    void refresh();
    juce::String getText() const { return text.getText(); }

private:
    void timerCallback() override { refresh(); }

    CachingOSCLogger& logger;
    juce::TextEditor text;
    std::deque<std::string> lines;
};
