#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Told by the speaker table's editors after every change of a row. The editors find it by
// walking up their parents.
class Speakers_changed_listener
{
public:
    virtual ~Speakers_changed_listener() = default;
    virtual void speakersChanged (juce::Component* changed) = 0;
};
