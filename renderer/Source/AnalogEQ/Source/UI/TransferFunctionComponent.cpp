/*
 * Draws the response curves and turns mouse gestures into parameter writes. The processor's
 * parameters hold the settings: point positions and curve keys are worked out from them on each
 * call, so a write followed by repaint() is enough to move a point. A gesture runs from mouseMove,
 * which sets the hovered band, through mouseDown, which stores the selected band, its Q and the
 * grab offset, to mouseDrag, which relies on those three. Finished paths are kept in a cache that
 * paintResponseForChannel looks up before it computes anything.
 */
#include "TransferFunctionComponent.h"

#include <cmath>
#include <limits>

namespace
{
namespace Curve = AnalogEQ::Curve;

const juce::Colour background (0xff181e23);
const juce::Colour gridColour (0xff808080);
const juce::Colour fineGridColour (0xff555555);
const juce::Colour crossoverColour (0xffdc143c);
const juce::Colour auditionColour (0xff00ffff);
const juce::Colour curveColours[] = {juce::Colour (0xff4c7aa8), juce::Colour (0xff005cb6)};
const juce::Colour pointColour (0xff00bbed);
// Compared with a squared distance, which saves the square root. The limit counts as a hit: an
// offset of (6, 8) gives 36 + 64 = 100 and hits, (8, 7) gives 113 and misses.
constexpr int hitRadiusSquared = 100;
// Written to the audition band parameter when no band is held. It is one past the last index of
// the eight-band instantiation, and paint skips the audition curve for it.
constexpr int noAudition = 8;

// Band types whose vertical position is their Q; the others show their gain.
bool showsQ (int type)
{
    // A range test, so it depends on the order of the enumeration: a type placed between LowPass
    // and Peak counts as a Q type too.
    return type >= AnalogEQ::LowPass && type <= AnalogEQ::Peak;
}
} // namespace

template <std::size_t NumBands, std::size_t NumChannelSets>
TransferFunctionComponent<NumBands, NumChannelSets>::TransferFunctionComponent (
    Processor& processor_, CompactControlPointEditorComponent* bandEditor_)
    : processor (processor_), bandEditor (bandEditor_)
{
    // An opaque component must fill its whole area itself; paint does so by starting with fillAll
    // in a colour of full alpha.
    setOpaque (true);
    setSize (300, 200);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
TransferFunctionComponent<NumBands, NumChannelSets>::~TransferFunctionComponent() = default;

template <std::size_t NumBands, std::size_t NumChannelSets>
juce::RangedAudioParameter& TransferFunctionComponent<NumBands, NumChannelSets>::parameter (std::size_t index) const
{
    return *processor.getParameterRecord (index).parameter;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
const juce::NormalisableRange<float>&
TransferFunctionComponent<NumBands, NumChannelSets>::range (std::size_t index) const
{
    return parameter (index).getNormalisableRange();
}

template <std::size_t NumBands, std::size_t NumChannelSets>
float TransferFunctionComponent<NumBands, NumChannelSets>::normalised (std::size_t index) const
{
    return parameter (index).getValue();
}

template <std::size_t NumBands, std::size_t NumChannelSets>
float TransferFunctionComponent<NumBands, NumChannelSets>::value (std::size_t index) const
{
    return range (index).convertFrom0to1 (normalised (index));
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void TransferFunctionComponent<NumBands, NumChannelSets>::writeNormalised (std::size_t index, float newNormalised)
{
    parameter (index).setValueNotifyingHost (newNormalised);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void TransferFunctionComponent<NumBands, NumChannelSets>::write (std::size_t index, float newValue)
{
    // Takes a value in the parameter's own units. The conversion limits its result to 0..1, so a
    // value dragged past the range ends at its nearest limit.
    writeNormalised (index, range (index).convertTo0to1 (newValue));
}

template <std::size_t NumBands, std::size_t NumChannelSets>
unsigned TransferFunctionComponent<NumBands, NumChannelSets>::editedSet() const
{
    // In mode 0 the edit parameter is ignored and set 0 is used, whatever it holds.
    if (static_cast<int> (value (Processor::modeIndex)) == 0)
        return 0;
    const auto set = static_cast<unsigned> (value (Processor::editIndex));
    // A set this instantiation doesn't have falls back to 0, which keeps the parameter indices in
    // range. With one channel set the result is therefore 0 in every mode.
    return set < NumChannelSets ? set : 0;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
float TransferFunctionComponent<NumBands, NumChannelSets>::maximumFrequency() const
{
    // The end of band 0's frequency range serves as the right end of the axis for all bands, the
    // grid and the curves, so they share one scale.
    return range (Processor::frequencyIndex (0)).end;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
bool TransferFunctionComponent<NumBands, NumChannelSets>::auditionOn() const
{
    return value (Processor::auditionIndex) != 0.0f;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
int TransferFunctionComponent<NumBands, NumChannelSets>::auditionBand() const
{
    return static_cast<int> (value (Processor::auditionBandIndex));
}

template <std::size_t NumBands, std::size_t NumChannelSets>
typename TransferFunctionComponent<NumBands, NumChannelSets>::ControlPoints
TransferFunctionComponent<NumBands, NumChannelSets>::getControlPoints() const
{
    const auto set = editedSet();
    const double w = getWidth(), h = getHeight();
    const double fmax = maximumFrequency();
    ControlPoints points;
    for (std::size_t band = 0; band < NumBands; ++band)
    {
        const int x = static_cast<int> (Curve::frequencyToX (value (Processor::frequencyIndex (band, set)), fmax, w));
        double y;
        if (showsQ (static_cast<int> (value (Processor::typeIndex (band, set)))))
        {
            // Uses the normalised Q, so the height follows the parameter's own skew: with h = 200,
            // a normalised 0.25 lies at y = 150. mouseDrag and mouseWheelMove invert this same
            // formula and have to change along with it.
            y = h - normalised (Processor::qIndex (band, set)) * h;
        }
        else
        {
            const auto& gainRange = range (Processor::gainIndex (band, set));
            y = Curve::valueToY (value (Processor::gainIndex (band, set)), gainRange.start, gainRange.end, h);
        }
        points[band] = {x, static_cast<int> (y)};
    }
    return points;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
std::pair<juce::Point<int>, int>
TransferFunctionComponent<NumBands, NumChannelSets>::getControlPointAt (juce::Point<int> position) const
{
    const auto points = getControlPoints();
    for (std::size_t band = 0; band < NumBands; ++band)
    {
        const auto d = position - points[band];
        if (d.x * d.x + d.y * d.y <= hitRadiusSquared)
            return {points[band], static_cast<int> (band)};
    }
    // The point returned with -1 is only a placeholder at the origin, so callers have to test the
    // index first.
    return {{}, -1};
}

template <std::size_t NumBands, std::size_t NumChannelSets>
std::pair<juce::Point<int>, int>
TransferFunctionComponent<NumBands, NumChannelSets>::getClosestControlPointAt (juce::Point<int> position) const
{
    const auto points = getControlPoints();
    int closest = 0;
    auto closestDistance = std::numeric_limits<long long>::max();
    for (std::size_t band = 0; band < NumBands; ++band)
    {
        const auto d = position - points[band];
        // Widened before multiplying, so the squares of large offsets do not overflow an int.
        const auto distance = (long long)d.x * d.x + (long long)d.y * d.y;
        // The strict comparison keeps the lower band when two points are equally near.
        if (distance < closestDistance)
        {
            closestDistance = distance;
            closest = static_cast<int> (band);
        }
    }
    return {points[(std::size_t)closest], closest};
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void TransferFunctionComponent<NumBands, NumChannelSets>::attachBandEditor (int band)
{
    // The editor is optional. attachedPoint is stored even without one, because paintControlPoints
    // draws a ring from it.
    if (bandEditor != nullptr)
        bandEditor->attach ((std::size_t)band, getControlPoints()[(std::size_t)band]);
    attachedPoint = band;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void TransferFunctionComponent<NumBands, NumChannelSets>::mouseMove (const juce::MouseEvent& event)
{
    const juce::Point<int> position (static_cast<int> (event.position.x), static_cast<int> (event.position.y));
    // Positions are cut to whole pixels, so a move from 10.2 to 10.9 ends here and costs no search
    // through the points.
    if (position == lastMousePosition)
        return;
    lastMousePosition = position;

    const int hovered = getControlPointAt (position).second;
    if (hovered != hoveredPoint)
    {
        hoveredPoint = hovered;
        repaint();
    }
    const bool wantDragCursor = hoveredPoint != -1;
    // The cursor is set only when it changes, not on each move; dragCursorShown remembers which
    // one is in place.
    if (wantDragCursor != dragCursorShown)
    {
        dragCursorShown = wantDragCursor;
        setMouseCursor (wantDragCursor ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::ParentCursor);
    }
    // The editor follows the nearest band at any distance, while hovering needs a point within the
    // hit radius.
    attachBandEditor (getClosestControlPointAt (position).second);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void TransferFunctionComponent<NumBands, NumChannelSets>::mouseDown (const juce::MouseEvent& event)
{
    const juce::Point<int> position (static_cast<int> (event.position.x), static_cast<int> (event.position.y));
    const auto [point, band] = getControlPointAt (position);
    // A press on empty ground gives -1 and so clears the selection, which also makes mouseDrag
    // ignore the rest of that gesture.
    if (band != selectedPoint)
    {
        selectedPoint = band;
        repaint();
    }
    if (band == -1)
    {
        write (Processor::auditionBandIndex, float (noAudition));
        return;
    }
    // Kept in the parameter's units for the whole gesture. mouseDrag adds the total travel since
    // the press to this start value, so rounding doesn't build up from one drag event to the next.
    qAtMouseDown = value (Processor::qIndex ((std::size_t)band, editedSet()));
    // The distance from the point's centre to the mouse; mouseDrag subtracts it, so the point
    // doesn't jump to the pointer when the drag begins.
    grabOffset = event.position - point.toFloat();
    // Written whether or not auditioning is switched on; paint checks the switch separately.
    write (Processor::auditionBandIndex, float (band));
    attachBandEditor (band);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void TransferFunctionComponent<NumBands, NumChannelSets>::mouseDrag (const juce::MouseEvent& event)
{
    if (selectedPoint == -1)
        return;
    const auto band = (std::size_t)selectedPoint;
    const auto set = editedSet();
    const float w = (float)getWidth(), h = (float)getHeight();

    const bool qType = showsQ (static_cast<int> (value (Processor::typeIndex (band, set))));
    // Alt swaps the vertical action: Q types drag their Q and the others their gain, but with Alt
    // held a Q type changes its gain and a gain type its Q.
    if (qType != event.mods.isAltDown())
    {
        const auto qIndex = Processor::qIndex (band, set);
        const float dy = std::nearbyint (event.position.y - event.mouseDownPosition.y);
        // Starts from the height of the Q at the press and adds the travel, held inside the
        // component. With h = 200, a normalised start of 0.25 gives y = 150; dragging up 30 pixels
        // gives 120, and (200 - 120) / 200 writes 0.4.
        const float y = juce::jlimit (0.0f, h, (h - range (qIndex).convertTo0to1 (qAtMouseDown) * h) + dy);
        writeNormalised (qIndex, (h - y) / h);
    }
    else
    {
        const auto gainIndex = Processor::gainIndex (band, set);
        const auto& gainRange = range (gainIndex);
        // Measures the height of the point's centre above the bottom as a share of h. With h =
        // 200, a range of -20 to 20, a grab 3 pixels below the centre and the mouse at y = 53, the
        // share is (3 - 53 + 200) / 200 = 0.75, so the gain becomes 10.
        write (gainIndex,
               gainRange.start + (gainRange.end - gainRange.start) * (grabOffset.y - event.position.y + h) / h);
    }
    // The horizontal position sets the frequency in both cases above, so one drag changes two
    // parameters.
    write (Processor::frequencyIndex (band, set),
           float (Curve::xToFrequency (event.position.x - grabOffset.x, w, maximumFrequency())));

    repaint();
    // Comes after the writes because it recomputes the point's position from the parameters, which
    // lets the editor follow the drag.
    attachBandEditor (selectedPoint);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void TransferFunctionComponent<NumBands, NumChannelSets>::mouseUp (const juce::MouseEvent&)
{
    // Ends the audition on each release, also after a press on empty ground. The selection stays,
    // and with it the full ring.
    write (Processor::auditionBandIndex, float (noAudition));
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void TransferFunctionComponent<NumBands, NumChannelSets>::mouseWheelMove (const juce::MouseEvent&,
                                                                          const juce::MouseWheelDetails& wheel)
{
    if (hoveredPoint == -1)
        return;
    const auto qIndex = Processor::qIndex ((std::size_t)hoveredPoint, editedSet());
    const float h = (float)getHeight();
    // Moves the Q by 10 pixels per unit of wheel travel, and a positive deltaY lowers it: with h =
    // 200, a deltaY of 0.5 adds 5 pixels and takes 0.025 off the normalised value. This applies to
    // gain types too, whose points then stay in place.
    const float y = juce::jlimit (0.0f, h, (h - normalised (qIndex) * h) + 10.0f * wheel.deltaY);
    writeNormalised (qIndex, (h - y) / h);
    repaint();
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void TransferFunctionComponent<NumBands, NumChannelSets>::paintGrid (juce::Graphics& g) const
{
    const int w = getWidth(), h = getHeight();
    const double fmax = maximumFrequency();
    if (fmax > 10.0)
        for (double decade = 10.0; decade < fmax; decade *= 10.0)
        {
            // The first decade gets no main line of its own, only its fine lines. With a maximum
            // of 20000 the main lines fall at 100, 1000 and 10000.
            if (decade > 10.0)
            {
                g.setColour (gridColour);
                g.fillRect (static_cast<int> (Curve::frequencyToX (decade, fmax, w)), 0, 1, h);
            }
            g.setColour (fineGridColour);
            for (int k = 2; k <= 9; ++k)
            {
                const int x = static_cast<int> (Curve::frequencyToX (k * decade, fmax, w));
                // Rounds down to an even pixel, so 37 becomes 36 and 36 stays.
                g.fillRect (x - x % 2, 0, 1, h);
            }
        }

    // The subwoofers' crossover, when the tree carries one.
    const double crossover = processor.getValueTreeState().state.getProperty ("wooferCrossOver", 0.0);
    // A missing property reads as 0.0 and fails this test, so nothing is shaded.
    if (crossover > Curve::lowestFrequency)
    {
        // Capped at the width, so a crossover above the axis shades the whole grid.
        const int right = std::min (w, static_cast<int> (Curve::frequencyToX (crossover, fmax, w)));
        g.setColour (crossoverColour.withAlpha ((juce::uint8)0x1a));
        g.fillRect (0, 0, right, h);
    }

    if (w <= 0)
        return;
    const auto& gainRange = range (Processor::gainIndex (0));
    const std::pair<float, juce::Colour> lines[] = {{-12.0f, fineGridColour},
                                                    {-6.0f, fineGridColour},
                                                    {0.0f, gridColour},
                                                    {6.0f, fineGridColour},
                                                    {12.0f, fineGridColour}};
    for (const auto& [gain, colour] : lines)
    {
        g.setColour (colour);
        g.fillRect (0, static_cast<int> (Curve::valueToY (gain, gainRange.start, gainRange.end, h - 2)), w, 1);
    }
}

template <std::size_t NumBands, std::size_t NumChannelSets>
std::string TransferFunctionComponent<NumBands, NumChannelSets>::curveKey (unsigned channelSet, bool audition) const
{
    std::vector<AnalogEQ::Curve::Band> bands (NumBands);
    for (std::size_t band = 0; band < NumBands; ++band)
        bands[band] = {static_cast<int> (value (Processor::typeIndex (band, channelSet))),
                       value (Processor::frequencyIndex (band, channelSet)),
                       value (Processor::qIndex (band, channelSet)),
                       value (Processor::gainIndex (band, channelSet))};
    // Whatever changes a curve's shape has to go into this key, or paintResponseForChannel would
    // draw an outdated path. The axis ranges are left out, which relies on them staying fixed. The
    // channel set is left out as well, so two sets with equal settings share one curve.
    return Curve::curveKey (
        getWidth(), getHeight(), bands, static_cast<int> (value (Processor::modelIndex)), audition, auditionBand());
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void TransferFunctionComponent<NumBands, NumChannelSets>::paintResponseForChannel (juce::Graphics& g,
                                                                                   const juce::Colour& colour,
                                                                                   unsigned channelSet,
                                                                                   bool audition)
{
    const auto key = curveKey (channelSet, audition);
    const juce::Path* path = pathCache.find (key);
    if (path == nullptr)
    {
        const int w = getWidth(), h = getHeight();
        const float fmax = maximumFrequency();
        std::array<Curve::Band, NumBands> bands;
        // Here the Q is the normalised one, unlike in curveKey, which takes it in the parameter's
        // units. Either identifies the setting, but compute receives 0..1.
        for (std::size_t band = 0; band < NumBands; ++band)
            bands[band] = {static_cast<int> (value (Processor::typeIndex (band, channelSet))),
                           value (Processor::frequencyIndex (band, channelSet)),
                           normalised (Processor::qIndex (band, channelSet)),
                           value (Processor::gainIndex (band, channelSet))};
        // -1 asks for the whole response rather than one auditioned band.
        const auto& magnitudes = response.compute (
            static_cast<int> (value (Processor::modelIndex)), bands, 4.0f * fmax, audition ? auditionBand() : -1);

        const auto& gainRange = range (Processor::gainIndex (0, channelSet));
        const auto points = Curve::curvePoints (magnitudes, w, h, fmax, gainRange.start, gainRange.end);
        juce::Path curve;
        // Without points the path still needs a starting place before the lines below are added.
        if (points.empty())
            curve.startNewSubPath (0.0f, 0.0f);
        else
            curve.startNewSubPath (points.front().x, points.front().y + 1.0f);
        for (std::size_t i = 1; i < points.size(); ++i)
            curve.lineTo (points[i].x, points[i].y + 1.0f);
        // Closes the shape through corners 100 pixels outside the component, so that its sides and
        // bottom are clipped away and the outline shows along the curve, with the fill beneath it.
        curve.lineTo (float (w + 100), float (h + 100));
        curve.lineTo (-100.0f, float (h + 100));
        curve.closeSubPath();
        pathCache.insert (key, std::move (curve));
        // The local path has been moved from, so the pointer has to come from the stored copy.
        path = pathCache.find (key);
    }

    g.setColour (colour);
    g.strokePath (*path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    // Half transparent, so the grid and the curves painted earlier show through the fill.
    g.setColour (colour.withAlpha ((juce::uint8)0x80));
    g.fillPath (*path);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void TransferFunctionComponent<NumBands, NumChannelSets>::paintControlPoints (juce::Graphics& g) const
{
    const auto points = getControlPoints();
    for (std::size_t band = 0; band < NumBands; ++band)
    {
        const auto [x, y] = std::pair (float (points[band].x), float (points[band].y));
        const int index = static_cast<int> (band);
        juce::uint8 ringAlpha = 0;
        // Selection is tested first, so a band that is both selected and hovered gets the full
        // ring, not the half transparent one.
        if (index == selectedPoint)
            ringAlpha = 0xff;
        else if (index == hoveredPoint || index == attachedPoint)
            ringAlpha = 0x80;
        if (ringAlpha != 0)
        {
            g.setColour (juce::Colours::white.withAlpha (ringAlpha));
            // A 2-pixel line on a radius of 7 covers 6 to 8, leaving a gap of one pixel around the
            // dot of radius 5.
            g.drawEllipse (x - 7.0f, y - 7.0f, 14.0f, 14.0f, 2.0f);
        }
        g.setColour (pointColour);
        g.fillEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f);
    }
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void TransferFunctionComponent<NumBands, NumChannelSets>::paint (juce::Graphics& g)
{
    g.fillAll (background);
    paintGrid (g);

    const auto set = editedSet();
    // Outside mode 0 the set not being edited is drawn first, in grey, so it lies under the
    // others. The compile-time test drops this where there is no second set to index.
    if constexpr (NumChannelSets > 1)
        if (static_cast<int> (value (Processor::modeIndex)) != 0)
            paintResponseForChannel (g, gridColour, set == 0 ? 1u : 0u, false);
    // Needs both the switch and a held band: mouseUp writes 8, which removes this curve at the
    // next paint.
    if (auditionOn() && auditionBand() < noAudition)
        paintResponseForChannel (g, auditionColour, set, true);
    paintResponseForChannel (g, curveColours[set == 0 ? 0 : 1], set, false);
    paintControlPoints (g);
}

// The member templates are defined in this source, so another combination of bands and channel
// sets needs its own line here to link.
template class TransferFunctionComponent<8, 1>;
