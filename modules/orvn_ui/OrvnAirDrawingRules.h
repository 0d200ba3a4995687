#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Rules every drawing operation of the theme shares.
namespace orvn_air
{
// A control's colour for its state: half alpha when disabled, then brighter while the mouse is
// over it, then darker while it is held down.
inline juce::Colour stateAdjusted (juce::Colour colour, bool disabled, bool highlighted, bool down)
{
    if (disabled)
        colour = colour.withMultipliedAlpha (0.5f);
    if (highlighted)
        colour = colour.brighter (0.3f);
    if (down)
        colour = colour.darker (0.3f);
    return colour;
}

// A button that toggles on click shows buttonColourId while off; every other button the on
// colour. Looked up on the button only, so a colour set on it wins over the theme.
inline juce::Colour buttonColour (juce::Button const& button)
{
    auto const id = button.getClickingTogglesState() && !button.getToggleState() ? juce::TextButton::buttonColourId
                                                                                 : juce::TextButton::buttonOnColourId;
    return button.findColour (id, false);
}

// Everything clickable shows the pointing hand while it can be used.
inline void setHandCursor (juce::Component& component)
{
    component.setMouseCursor (component.isEnabled() ? juce::MouseCursor::PointingHandCursor
                                                    : juce::MouseCursor::NormalCursor);
}
} // namespace orvn_air
