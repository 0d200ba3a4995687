/*
 * Tests the X display named by DISPLAY with a trial connection, closed again at once, and words
 * the failure for the user.
 */
#include "orvn_ui/Display_check.h"

#include <cstdlib>

#include <X11/Xlib.h>

juce::String display_problem (const juce::String& program, const juce::String& start_command)
{
    const char* name = std::getenv ("DISPLAY");
    // An empty DISPLAY counts as unset, so no connection is tried.
    if (name != nullptr && *name != '\0')
        if (auto* display = XOpenDisplay (name))
        {
            XCloseDisplay (display);
            return {};
        }
    const juce::String shown = (name != nullptr && *name != '\0') ? juce::String (name) : "(DISPLAY is not set)";
    return "cannot open display " + shown + ": start " + program + " through " + start_command +
           ", which runs it under xvfb-run without a display";
}
