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

// A colour whose channels move towards white (or black) by a factor of 1 + amount, keeping its
// alpha: the icon buttons' hover and press steps.
inline juce::Colour brighterBy (juce::Colour c, float amount)
{
    auto channel = [amount] (juce::uint8 v) { return (juce::uint8) (255 - (255 - v) / (1.0f + amount)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

inline juce::Colour darkerBy (juce::Colour c, float amount)
{
    auto channel = [amount] (juce::uint8 v) { return (juce::uint8) (v / (1.0f + amount)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

// An icon filled into an area, its proportions kept; an empty area draws nothing.
inline void fillFitted (juce::Graphics& g, const juce::Path& path, juce::Rectangle<int> area)
{
    if (!area.isEmpty())
        g.fillPath (path, path.getTransformToScaleToFit (area.toFloat(), true));
}

// Whether a toggle lies on a row lit in the accent colour, which its box would vanish in; such
// a box is drawn in the row's text colour. Table cells set it as they are painted.
inline bool onHighlight (juce::Component const& toggle)
{
    return static_cast<bool> (toggle.getProperties()["onHighlight"]);
}
inline void setOnHighlight (juce::Component& toggle, bool lit)
{
    toggle.getProperties().set ("onHighlight", lit);
}

// Everything clickable shows the pointing hand while it can be used.
inline void setHandCursor (juce::Component& component)
{
    component.setMouseCursor (component.isEnabled() ? juce::MouseCursor::PointingHandCursor
                                                    : juce::MouseCursor::NormalCursor);
}
} // namespace orvn_air
