#include "orvn_ui/DocumentWindowButton.h"

#include "orvn_ui/OrvnAirLookAndFeel.h"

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

// The rounded top (down = 1) or bottom (down = -1) of a key-cap outline at y.
struct Edge
{
    float y;
    float down;
    bool leftToRight;
};

// The edge from the current point on one side, a radius away from it, to the same place
// on the other side.
void roundedEdge (Path& path, Edge edge)
{
    auto const from = edge.leftToRight ? 0.0f : keyCapWidth;
    auto const to = keyCapWidth - from;
    auto const step = edge.leftToRight ? cornerRadius : -cornerRadius;
    roundCorner (path, {from, edge.y}, {from + step, edge.y});
    path.lineTo (to - step, edge.y);
    roundCorner (path, {to, edge.y}, {to, edge.y + edge.down * cornerRadius});
}

// From the start round the first edge, straight to the join, round the second edge and back.
Path keyCapOutline (Point<float> start, Edge first, Point<float> join, Edge second)
{
    Path path;
    path.startNewSubPath (start);
    roundedEdge (path, first);
    path.lineTo (join);
    roundedEdge (path, second);
    path.closeSubPath();
    return path;
}

Path keyCapBody()
{
    return keyCapOutline ({20.0f, 18.0f}, {20.0f, -1.0f, false}, {0.0f, 3.0f}, {1.0f, 1.0f, true});
}

// Between the top of the key-cap at y = 0 and the top of its body at y = 1.
Path keyCapTopEdge()
{
    return keyCapOutline ({20.0f, 2.0f}, {0.0f, 1.0f, false}, {0.0f, 3.0f}, {1.0f, 1.0f, true});
}

// Between the bottom of the body at y = 20 and the bottom of the key-cap at y = 21.
Path keyCapBottomEdge()
{
    return keyCapOutline ({0.0f, 19.0f}, {21.0f, -1.0f, true}, {20.0f, 18.0f}, {20.0f, -1.0f, false});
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
