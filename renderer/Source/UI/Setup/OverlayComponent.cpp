/*
 * Marks the speaker whose table row is under the mouse with a circle over the scene preview, by
 * projecting its position through the preview's matrix and shifting the result into its own
 * coordinates. Nothing is painted unless the parent is a SetupComponent with a hovered row and a
 * SceneEditor.
 */
#include "OverlayComponent.h"

#include <cmath>

#include "UI/Setup/SetupComponent.h"
#include "orvn_math/Matrix44d.h"

OverlayComponent::OverlayComponent()
{
    setInterceptsMouseClicks (false, false);
}

void OverlayComponent::paint (juce::Graphics& g)
{
    auto* panel = dynamic_cast<SetupComponent*> (getParentComponent());
    if (panel == nullptr)
        return;
    const auto row = panel->rowUnderMouse();
    auto* preview = findChildComponent<SceneEditor> (panel);
    if (!row || preview == nullptr)
        return;
    const auto& speaker = panel->getTableModel().rows[*row];

    // |w| keeps a speaker behind the camera marked, mirrored, rather than lost.
    const auto clip =
        preview->get_mvp() * zk::math::Vec4d (speaker.position.x, speaker.position.y, speaker.position.z, 1.0);
    const double w = std::abs (clip.w);
    const double width = preview->getWidth(), height = preview->getHeight();
    double x = width / 2.0 * (clip.x / w) + width / 2.0;
    // Clip y points up and component y points down, hence the minus: at height 300, a clip.y / w
    // of 0.5 gives y = 75.
    double y = -height / 2.0 * (clip.y / w) + height / 2.0;
    // With w at 0, a clip coordinate that is also 0 gives NaN; the circle then goes to the
    // preview's top-left corner.
    if (std::isnan (clip.z / w) || std::isnan (x) || std::isnan (y))
        x = y = 0.0;
    const auto centre = juce::Point<float> (static_cast<float> (x), static_cast<float> (y)) +
                        getLocalPoint (preview, juce::Point<int>()).toFloat();

    juce::uint32 fill = 0x80ffffff;
    if (speaker.errors.isNotEmpty())
        fill = 0x80ff0000;
    else if (speaker.warnings.isNotEmpty())
        fill = 0x80ffff00;
    const auto circle = juce::Rectangle<float> (24.0f, 24.0f).withCentre (centre);
    g.setColour (juce::Colour (fill));
    g.fillEllipse (circle);
    g.setColour (juce::Colours::white);
    g.drawEllipse (circle, 2.0f);
}
