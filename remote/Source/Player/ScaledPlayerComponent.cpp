/*
 * Hosts the player and, below the layout width, shrinks it with a transform instead of squeezing
 * its layout.
 */
#include "Player/ScaledPlayerComponent.h"

#include <cmath>

namespace orvn::remote
{
ScaledPlayerComponent::ScaledPlayerComponent (orvn::ORVNOSCClient& client)
    : player (std::make_unique<PlayerComponent> (client))
{
    addAndMakeVisible (*player);
    setSize (1400, 800);
}

void ScaledPlayerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
}

void ScaledPlayerComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w > 0 && w < layoutWidth)
    {
        const float scale = (float)w / (float)layoutWidth;
        player->setTransform (juce::AffineTransform::scale (scale));
        // At 740 by 400 the scale is 0.5 and the player is laid out 1480 by 800; rounding up
        // avoids a gap at the edges.
        player->setBounds (0, 0, (int)std::ceil (w / scale), (int)std::ceil (h / scale));
    }
    else
    {
        // Clears the scale of an earlier narrow size; width 0 also comes here, so nothing is
        // divided by 0.
        player->setTransform ({});
        player->setBounds (getLocalBounds());
    }
}
} // namespace orvn::remote
