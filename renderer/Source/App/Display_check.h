// Program shell. Start-up: the check for a display before the first window.
#pragma once

#include <juce_core/juce_core.h>

// Windows need an X server: without one the window system fails deep inside the first
// window. Empty when the display named by DISPLAY accepts a connection, else what to tell
// the user.
juce::String find_display_problem();
