#pragma once

#include <juce_core/juce_core.h>

// Windows need an X server: without one the window system fails deep inside the first
// window. Empty when the display named by DISPLAY accepts a connection, else what to tell
// the user, naming the program and the command that starts it on a display of its own.
juce::String display_problem (const juce::String& program, const juce::String& start_command);
