#include "DocumentWindowButton.h"

#include "OrvnAirLookAndFeel.h"

using namespace juce;

namespace
{
// The key-cap in a 20 x 21 space: a rounded body from y = 1 to 20 with thin rims above and below.
Path keyCapBody()
{
    Path path;
    path.startNewSubPath (20.0f, 18.0f);
    path.cubicTo (20.0f, 19.104f, 19.104f, 20.0f, 18.0f, 20.0f);
    path.lineTo (2.0f, 20.0f);
    path.cubicTo (0.896f, 20.0f, 0.0f, 19.104f, 0.0f, 18.0f);
    path.lineTo (0.0f, 3.0f);
    path.cubicTo (0.0f, 1.896f, 0.896f, 1.0f, 2.0f, 1.0f);
    path.lineTo (18.0f, 1.0f);
    path.cubicTo (19.104f, 1.0f, 20.0f, 1.896f, 20.0f, 3.0f);
    path.lineTo (20.0f, 18.0f);
    path.closeSubPath();
    return path;
}

Path keyCapTopEdge()
{
    Path path;
    path.startNewSubPath (18.0f, 0.0f);
    path.lineTo (2.0f, 0.0f);
    path.cubicTo (0.896f, 0.0f, 0.0f, 0.896f, 0.0f, 2.0f);
    path.lineTo (0.0f, 3.0f);
    path.cubicTo (0.0f, 1.896f, 0.896f, 1.0f, 2.0f, 1.0f);
    path.lineTo (18.0f, 1.0f);
    path.cubicTo (19.104f, 1.0f, 20.0f, 1.896f, 20.0f, 3.0f);
    path.lineTo (20.0f, 2.0f);
    path.cubicTo (20.0f, 0.896f, 19.104f, 0.0f, 18.0f, 0.0f);
    path.closeSubPath();
    return path;
}

Path keyCapBottomEdge()
{
    Path path;
    path.startNewSubPath (2.0f, 21.0f);
    path.lineTo (18.0f, 21.0f);
    path.cubicTo (19.104f, 21.0f, 20.0f, 20.104f, 20.0f, 19.0f);
    path.lineTo (20.0f, 18.0f);
    path.cubicTo (20.0f, 19.104f, 19.104f, 20.0f, 18.0f, 20.0f);
    path.lineTo (2.0f, 20.0f);
    path.cubicTo (0.896f, 20.0f, 0.0f, 19.104f, 0.0f, 18.0f);
    path.lineTo (0.0f, 19.0f);
    path.cubicTo (0.0f, 20.104f, 0.896f, 21.0f, 2.0f, 21.0f);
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
