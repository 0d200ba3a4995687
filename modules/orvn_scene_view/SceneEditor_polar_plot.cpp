/*
 * Builds the fixed drawing of a polar grid: circles, spokes and degree labels. Circles and spokes
 * are made in a unit circle around the origin, labels directly in plot units, and each entry
 * carries the transform that brings it into a common square of 1000 by 1000.
 */
#include <cmath>

#include "SceneEditor.h"

namespace
{
juce::Path circles (std::initializer_list<float> radii)
{
    juce::Path path;
    for (const float radius : radii)
        path.addEllipse (-radius, -radius, 2.0f * radius, 2.0f * radius);
    return path;
}

juce::Path spokes()
{
    juce::Path path;
    for (int k = 0; k < 8; ++k)
    {
        const float angle = static_cast<float> (k) * juce::MathConstants<float>::pi / 4.0f;
        const float x = std::sin (angle), y = std::cos (angle);
        // Starts on the innermost circle, at a sixth of the radius, which keeps the centre free of
        // crossing lines. The first spoke runs from (0, 1/6) to (0, 1).
        path.startNewSubPath (x / 6.0f, y / 6.0f);
        path.lineTo (x, y);
    }
    return path;
}

// The degree labels just outside the outer circle, 180 on the left, turning towards -y.
juce::Path degree_labels()
{
    juce::Path labels;
    // The order must match the angles below: k = 0 lies at pi, on the left, k = 4 on the right
    // with 0, and k = 6 at (0, 522) with 90.
    const int degrees[] = {180, -135, -90, -45, 0, 45, 90, 135};
    for (int k = 0; k < 8; ++k)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (22.0f),
                              juce::String (degrees[k]) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")),
                              0.0f,
                              0.0f);
        juce::Path label;
        glyphs.createPath (label);
        const auto centre = label.getBounds().getCentre();
        const double angle = juce::MathConstants<double>::pi * (1.0 + k / 4.0);
        // Centres the text on its own bounds before moving it out, so wide and narrow labels sit
        // at the same distance: 522, which is 22 beyond the outer circle.
        label.applyTransform (juce::AffineTransform::translation (-centre).translated (
            static_cast<float> (522.0 * std::cos (angle)), static_cast<float> (522.0 * std::sin (angle))));
        labels.addPath (label);
    }
    return labels;
}
} // namespace

SceneEditor::PolarPlot::PolarPlot() : PolarPlot (true) {}

// Passing false leaves the list of objects empty and skips the work of making the outlines.
SceneEditor::PolarPlot::PolarPlot (bool drawn)
{
    if (!drawn)
        return;
    // Takes -1..1 to 0..1000. Labels already have their final size, so they get the shift alone;
    // scaling them would enlarge them 500 times.
    const auto plot_scale = juce::AffineTransform::scale (500.0f).translated (500.0f, 500.0f);
    const auto centred = juce::AffineTransform::translation (500.0f, 500.0f);
    const juce::PathStrokeType thin (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const juce::PathStrokeType thick (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const auto labels = degree_labels();
    // The two sets of circles interleave at sixths of the radius: 2, 4 and 6 sixths are fainter,
    // 1, 3 and 5 stronger. The label outlines are listed twice, dark and then white.
    objects = {
        {circles ({1.0f / 3.0f, 2.0f / 3.0f, 1.0f}),
         juce::Colours::white.withAlpha (juce::uint8 (0x66)),
         true,
         thin,
         plot_scale},
        {circles ({1.0f / 6.0f, 0.5f, 5.0f / 6.0f}),
         juce::Colours::white.withAlpha (juce::uint8 (0x99)),
         true,
         thin,
         plot_scale},
        {spokes(), juce::Colours::white.withAlpha (juce::uint8 (0x99)), true, thin, plot_scale},
        {labels, juce::Colour (0xcc242424), true, thick, centred},
        {labels, juce::Colours::white.withAlpha (juce::uint8 (0xcc)), false, thick, centred},
    };
}
