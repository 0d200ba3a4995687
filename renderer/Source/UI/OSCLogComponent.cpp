/*
 * Shows the logger's lines in a read-only text box that a one-second timer keeps up to date. The
 * whole text is rebuilt, but only when the logger reports a change, so a quiet log leaves the
 * user's scroll position and selection alone.
 */
#include "OSCLogComponent.h"

#include "orvn_osc/CachingOSCLogger.h"

OSCLogComponent::OSCLogComponent (CachingOSCLogger& logger_) : logger (logger_)
{
    text.setMultiLine (true, true);
    text.setReturnKeyStartsNewLine (false);
    text.setReadOnly (true);
    text.setScrollbarsShown (true);
    text.setCaretVisible (false);
    text.setPopupMenuEnabled (true);
    text.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    text.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff252525));
    addAndMakeVisible (text);
    // Stays until the first reported change, which replaces it.
    text.setText (juce::translate ("Log Started!"), true);
    setSize (600, 400);
    startTimer (1000);
}

void OSCLogComponent::resized()
{
    text.setBounds (getLocalBounds());
}

void OSCLogComponent::refresh()
{
    if (!logger.copyLinesIfChanged (lines))
        return;
    juce::String joined;
    for (const auto& line : lines)
        joined << juce::String::fromUTF8 (line.c_str()) << "\n";
    // Replacing the text loses the reading position; moving the caret to the end brings the newest
    // line into view.
    text.setText (joined, false);
    text.moveCaretToEnd();
}
