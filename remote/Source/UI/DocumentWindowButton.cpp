#include "DocumentWindowButton.h"

#include "OrvnAirLookAndFeel.h"

using namespace juce;

namespace
{
// The key-cap lies in a 20 x 21 space: a rounded body from y = 1 to 20 with thin rims above
// and below. Its outlines are straight lines and quarter circles of radius 2.
constexpr float keyCapWidth = 20.0f;
constexpr float cornerRadius = 2.0f;

// A quarter circle from the current point round the corner to the end, as a cubic.
void roundCorner (Path& path, Point<float> corner, Point<float> end)
{
    constexpr float kappa = 0.552f;
    auto const start = path.getCurrentPosition();
    path.cubicTo (start + (corner - start) * kappa, end + (corner - end) * kappa, end);
}

// The rounded top (down = 1) or bottom (down = -1) of a key-cap outline at y, from the
// current point on one side, a radius away from it, to the same place on the other side.
void roundedEdge (Path& path, float y, float down, bool leftToRight)
{
    auto const from = leftToRight ? 0.0f : keyCapWidth;
    auto const to = keyCapWidth - from;
    auto const step = leftToRight ? cornerRadius : -cornerRadius;
    roundCorner (path, {from, y}, {from + step, y});
    path.lineTo (to - step, y);
    roundCorner (path, {to, y}, {to, y + down * cornerRadius});
}

Path keyCapBody()
{
    Path path;
    path.startNewSubPath (20.0f, 18.0f);
    roundedEdge (path, 20.0f, -1.0f, false);
    path.lineTo (0.0f, 3.0f);
    roundedEdge (path, 1.0f, 1.0f, true);
    path.closeSubPath();
    return path;
}

// Between the top of the key-cap at y = 0 and the top of its body at y = 1.
Path keyCapTopEdge()
{
    Path path;
    path.startNewSubPath (20.0f, 2.0f);
    roundedEdge (path, 0.0f, 1.0f, false);
    path.lineTo (0.0f, 3.0f);
    roundedEdge (path, 1.0f, 1.0f, true);
    path.closeSubPath();
    return path;
}

// Between the bottom of the body at y = 20 and the bottom of the key-cap at y = 21.
Path keyCapBottomEdge()
{
    Path path;
    path.startNewSubPath (0.0f, 19.0f);
    roundedEdge (path, 21.0f, -1.0f, true);
    path.lineTo (20.0f, 18.0f);
    roundedEdge (path, 20.0f, -1.0f, false);
    path.closeSubPath();
    return path;
}
} // namespace

DocumentWindowButton::DocumentWindowButton (String const& name,
                                            Path normalShapeToUse,
                                            Path toggledShapeToUse,
                                            float symbolScaleToUse)
    : Button (name), normalShape (std::move (normalShapeToUse)), toggledShape (std::move (toggledShapeToUse)),
      symbolScale (symbolScaleToUse)
{
    setMouseCursor (MouseCursor::PointingHandCursor);
}

void DocumentWindowButton::paintButton (Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto const scale = shouldDrawButtonAsDown ? 0.6f : 0.65f;
    auto const centreX = (float)getWidth() / 2.0f;
    auto const centreY = (float)getHeight() / 2.0f;
    auto const radius = (float)jmin (getWidth(), getHeight()) / 2.0f * scale;

    static Path const body = keyCapBody();
    static Path const topEdge = keyCapTopEdge();
    static Path const bottomEdge = keyCapBottomEdge();

    // The body is what is fitted; the rims follow it and reach just outside.
    auto const keyCap =
        body.getTransformToScaleToFit (centreX - radius, centreY - radius, 2 * radius, 2 * radius, true);
    g.setColour (findColour (OrvnAirLookAndFeel::windowButtonBodyColourId));
    g.fillPath (body, keyCap);
    g.setColour (findColour (OrvnAirLookAndFeel::windowButtonTopEdgeColourId));
    g.fillPath (topEdge, keyCap);
    g.setColour (findColour (OrvnAirLookAndFeel::windowButtonBottomEdgeColourId));
    g.fillPath (bottomEdge, keyCap);

    auto symbolColour = findColour (OrvnAirLookAndFeel::windowButtonSymbolColourId);
    if (!isEnabled())
        symbolColour = symbolColour.withAlpha ((uint8)0x99);
    else if (shouldDrawButtonAsHighlighted)
        symbolColour = symbolColour.brighter (0.4f);

    auto const& symbol = getToggleState() ? toggledShape : normalShape;
    auto const symbolRadius = radius * symbolScale;
    g.setColour (symbolColour);
    g.fillPath (symbol,
                symbol.getTransformToScaleToFit (
                    centreX - symbolRadius, centreY - symbolRadius, 2 * symbolRadius, 2 * symbolRadius, true));
}
