/*
 * Tests the X display by briefly connecting to it; an empty result means that worked.
 */
#include "Display_check.h"

#include <cstdlib>

#include <X11/Xlib.h>

juce::String find_display_problem()
{
    const char* name = std::getenv ("DISPLAY");
    if (name != nullptr && *name != '\0')
        if (auto* display = XOpenDisplay (name))
        {
            XCloseDisplay (display);
            return {};
        }
    // A DISPLAY that is set but empty is reported as unset too.
    const juce::String shown = (name != nullptr && *name != '\0') ? juce::String (name) : "(DISPLAY is not set)";
    return "cannot open display " + shown +
           ": start ORVN through scripts/run.sh, which runs it under xvfb-run without a display";
}
