#include "orvn_ui/Display_rate.h"

#include <juce_gui_basics/juce_gui_basics.h>

void rate_unrated_displays()
{
    // The list is the desktop's own, const only to callers that read it.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    for (auto& display : displays.displays)
        if (display.verticalFrequencyHz.value_or (0.0) < 1.0)
            display.verticalFrequencyHz = unrated_display_hz;
}
