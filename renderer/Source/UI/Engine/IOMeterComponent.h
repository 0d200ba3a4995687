#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The input and output level meters of the IN : OUT page; they draw nothing yet.
class IOMeterComponent : public juce::Component
{
};
