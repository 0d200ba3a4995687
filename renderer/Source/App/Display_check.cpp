#include "Display_check.h"

#include "orvn_ui/Display_check.h"

juce::String find_display_problem()
{
    return display_problem ("ORVN", "scripts/run.sh");
}
