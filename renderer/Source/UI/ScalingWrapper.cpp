/*
 * The constructor takes over the component's own size, and a resize then picks a scale of at most
 * 1 and hands the child the window size divided by it.
 */
#include "ScalingWrapper.h"

ScalingWrapper::ScalingWrapper (std::unique_ptr<juce::Component> main_component)
    : mainComponent (std::move (main_component))
{
    mainComponent->setVisible (true);
    addAndMakeVisible (*mainComponent);
    setSize (mainComponent->getWidth(), mainComponent->getHeight());
    setOpaque (true);
}

void ScalingWrapper::resized()
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto scale = std::min ({w / layout_width, h / layout_height, 1.0f});
    // A zero width or height would otherwise divide by zero below.
    if (scale <= 0.0f)
        return;
    // A 700 x 900 window gives scale 0.5 and a child of 1400 x 1800, which the transform shrinks
    // back to 700 x 900.
    mainComponent->setSize (std::max (layout_width, juce::roundToInt (w / scale)),
                            std::max (layout_height, juce::roundToInt (h / scale)));
    mainComponent->setTransform (juce::AffineTransform::scale (scale));
}
