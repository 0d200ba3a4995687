// Program shell. Start-up: the check for a display before the first window.

#include "Display_check.h"

#include "orvn_ui/Display_check.h"

juce::String find_display_problem()
{
    return display_problem ("ORVN", "scripts/run.sh");
}
