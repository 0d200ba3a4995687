#include "Meter_list.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int titleWidth = 32;
constexpr int meterLeft = 69;
constexpr int headerHeight = 80;
constexpr int scaleRange = 66; // dB from -60 to +6
constexpr std::size_t channels = zk::Level_analyzer::max_channels;

juce::String labelText (const zk::Level_analyzer::State::Label& label)
{
    // A label filling all its bytes has no terminating zero: read no further than it.
    return juce::String::fromUTF8 (label.data(), static_cast<int> (strnlen (label.data(), label.size())));
}
} // namespace

Meter_list::Meter_list (zk::Level_analyzer& analyzer_) : analyzer (analyzer_)
{
    setOpaque (true);
}

Meter_list::~Meter_list()
{
    background = {};
}

int Meter_list::columnWidth (int width, int active)
{
    if (active == 0)
        return 100;
    int cw = (width - 68) / active;
    // Narrow columns leave room on the right for the last column's slanted header.
    if (cw < 80)
        cw = (width - 148) / active;
    cw = std::min (cw, 2000);
    return cw < 3 ? 2 : cw;
}

int Meter_list::barHeight (float level, int area_height)
{
    const double v = level <= 0.0f ? 0.0 : std::max (20.0 * std::log10 (static_cast<double> (level)), -60.0) + 60.0;
    const auto height = static_cast<int> (v * area_height / scaleRange);
    return std::clamp (height, 0, area_height);
}

juce::Colour Meter_list::levelColour (float slow_level)
{
    const double db = slow_level <= 0.0f ? -1000.0 : 20.0 * std::log10 (static_cast<double> (slow_level));
    if (db < -6.0)
        return juce::Colour (0x2b, 0xc2, 0x7c);
    if (db > -0.1)
        return juce::Colour (0xe9, 0x33, 0x56);
    return juce::Colour (0xca, 0xae, 0x15);
}

int Meter_list::countActive() const
{
    int count = 0;
    for (std::size_t ch = 0; ch < channels; ++ch)
        count += analyzer.is_active (ch) ? 1 : 0;
    return count;
}

float Meter_list::displayScale() const
{
    // Without a display (a headless host) there is no scale to follow.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (getScreenPosition());
    return display != nullptr && display->scale > 0.0 ? static_cast<float> (display->scale) : 1.0f;
}

void Meter_list::resized()
{
    // A hidden list (a page not shown, any list while the window is being built and laid
    // out) draws its background when it is first painted: resizing it costs nothing.
    if (!isShowing())
    {
        backgroundStale = true;
        return;
    }
    drawBackground (backgroundScale > 0.0f ? backgroundScale : displayScale());
}

void Meter_list::drawBackground (float s)
{
    backgroundStale = false;
    backgroundScale = s;
    const auto width = std::max (64, static_cast<int> (std::ceil (static_cast<float> (getWidth()) * s)));
    const auto height = std::max (64, static_cast<int> (std::ceil (static_cast<float> (getHeight()) * s)));
    // Opaque: drawn each frame as a plain copy rather than blended pixel by pixel.
    background = juce::Image (juce::Image::RGB, width, height, false);
    juce::Graphics g (background);
    g.addTransform (juce::AffineTransform::scale (s));
    renderBackground (g, getWidth(), getHeight());
    ++backgroundRenders;
}

void Meter_list::renderBackground (juce::Graphics& g, int W, int H) const
{
    g.fillAll (juce::Colour (0xff2b2b2b));

    g.setColour (juce::Colour (0xff333333));
    g.fillRect (0, 0, titleWidth, H);
    {
        // The title reads from bottom to top.
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                            .translated (0.0f, static_cast<float> (H)));
        g.setColour (juce::Colours::white);
        g.setFont (22.0f);
        g.drawFittedText (getName(), 0, 0, H, titleWidth, juce::Justification::centred, 1, 0.1f);
    }
    g.setColour (juce::Colour (0xff2b2b2b));
    g.fillRect (titleWidth, 0, 16, H);

    g.setFont (22.0f);
    for (int level = 6; level >= -54; level -= 6)
    {
        const int v = level + 60;
        const auto y = static_cast<int> (H + static_cast<double> (headerHeight - H) * v / scaleRange);
        g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (level == 0 ? 0xbf : 0x4c)));
        g.fillRect (titleWidth, y, W, 1);
        g.setColour (juce::Colours::white);
        g.drawFittedText (juce::String (level), titleWidth, y, 32, 32, juce::Justification::topRight, 1, 0.1f);
    }

    const int active = countActive();
    const int cw = columnWidth (W, active);
    juce::Path column;
    column.startNewSubPath (0.0f, static_cast<float> (H));
    column.lineTo (0.0f, 80.0f);
    column.lineTo (80.0f, 0.0f);
    column.lineTo (static_cast<float> (cw + 80), 0.0f);
    column.lineTo (static_cast<float> (cw), 80.0f);
    column.lineTo (static_cast<float> (cw), static_cast<float> (H));
    column.closeSubPath();
    for (int i = 0; i < static_cast<int> (channels); ++i)
    {
        const auto left = static_cast<float> (meterLeft + i * cw);
        if (left > static_cast<float> (W))
            break; // stripes further right fall outside the image
        g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (i % 2 == 0 ? 0x26 : 0x0d)));
        g.fillPath (column, juce::AffineTransform::translation (left, 0.0f));
    }

    const double h = cw / (2.0 * std::sqrt (2.0));
    g.setColour (juce::Colours::white);
    g.setFont (static_cast<float> (std::min (2.0 * h, 22.0)));
    int k = 0;
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        if (!analyzer.is_active (ch))
            continue;
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::pi / 4.0f)
                            .translated (static_cast<float> (cw * k + cw / 2 + 75), 74.0f));
        g.drawFittedText (labelText (analyzer.labels[ch]),
                          0,
                          -static_cast<int> (h),
                          103,
                          static_cast<int> (2.0 * h),
                          juce::Justification::centredLeft,
                          1,
                          0.1f);
        ++k;
    }
}

void Meter_list::paint (juce::Graphics& g)
{
    ++paints;
    const int active = countActive();
    if (active != activeCount)
    {
        activeCount = active;
        resized();
        repaint();
    }
    // The background is kept at the size it has in device pixels, whatever scales the window
    // and the display apply, so that each frame copies it pixel for pixel: resampling it on
    // every frame cost more than all the rest of the page.
    const auto deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (backgroundStale || std::abs (deviceScale - backgroundScale) > 0.0005f)
        drawBackground (deviceScale);

    if (background.isValid())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale (1.0f / backgroundScale));
        // Lands on whole device pixels: a plain copy, never a resampled one.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageAt (background, 0, 0);
    }

    const int W = getWidth();
    const int H = getHeight();
    const int x0 = std::min (W, meterLeft);
    const int y0 = std::min (H, headerHeight);
    const int hi = H - y0;
    const int cw = columnWidth (W, active);
    // A paint of the whole meter area takes up the levels as they are now; a part of it (the
    // rows a tick found changed) draws the looks that tick took, so that the rows outside it,
    // left as they were, still match. Should a clip that spans the area leave parts of it out,
    // the rows that moved meanwhile are drawn again at once.
    const bool wholeArea = g.getClipBounds().contains (juce::Rectangle<int> (x0, y0, W - x0, hi));
    juce::Rectangle<int> moved;
    int x = x0;
    int remaining = W - x0;
    std::size_t place = 0;
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        if (!analyzer.is_active (ch))
            continue;
        const int width = std::min (cw, remaining);
        if (wholeArea)
        {
            const auto now = lookOf (ch, hi);
            if (!(now == shown[place]))
            {
                const auto [top, bottom] = changedRows (shown[place], now, hi);
                moved = moved.getUnion ({x, y0 + top, width, bottom - top});
                shown[place] = now;
            }
        }
        const auto look = shown[place++];
        if (look.clipped)
        {
            g.setColour (juce::Colour (0x66e93356));
            g.fillRect (x, y0, width, hi);
        }
        const auto colour = juce::Colour (look.colour);
        if (look.slow - look.fast > 0)
        {
            constexpr float dim = 0.7142857f;
            g.setColour (juce::Colour (static_cast<juce::uint8> (colour.getRed() * dim),
                                       static_cast<juce::uint8> (colour.getGreen() * dim),
                                       static_cast<juce::uint8> (colour.getBlue() * dim),
                                       static_cast<juce::uint8> (0xcc)));
            g.fillRect (x, y0 + hi - look.slow, width, look.slow - look.fast);
        }
        g.setColour (colour.withAlpha (static_cast<juce::uint8> (0xcc)));
        g.fillRect (x, y0 + hi - look.fast, width, look.fast);
        x += width;
        remaining -= width;
    }
    if (!moved.isEmpty())
        repaint (moved);
}

Meter_list::Column_look Meter_list::lookOf (std::size_t ch, int area_height) const
{
    const auto own = juce::Colour (analyzer.colours[ch]);
    const auto slowLevel = analyzer.slow_level (ch);
    const auto colour = own.getAlpha() != 0 ? own : levelColour (slowLevel);
    return {barHeight (slowLevel, area_height),
            barHeight (analyzer.fast_level (ch), area_height),
            analyzer.is_clipped (ch),
            colour.getARGB()};
}

void Meter_list::tick()
{
    bool whole = false;
    if (analyzer.label_fingerprint != labelHash)
    {
        labelHash = analyzer.label_fingerprint;
        resized();
        whole = true;
    }
    // paint() takes up a new channel count; until then every column may have moved.
    whole = whole || countActive() != activeCount;

    // Only the columns whose bars changed are drawn again: a silent or steady list, the
    // usual case on a page that is open during a show, costs no painting at all.
    const int W = getWidth();
    const int H = getHeight();
    const int x0 = std::min (W, meterLeft);
    const int hi = H - std::min (H, headerHeight);
    const int cw = columnWidth (W, activeCount);
    int x = x0;
    int remaining = W - x0;
    const int y0 = std::min (H, headerHeight);
    juce::Rectangle<int> dirty;
    std::size_t place = 0;
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        if (!analyzer.is_active (ch))
            continue;
        const int width = std::min (cw, remaining);
        const auto look = lookOf (ch, hi);
        if (!(shown[place] == look))
        {
            const auto [top, bottom] = changedRows (shown[place], look, hi);
            dirty = dirty.getUnion ({x, y0 + top, width, bottom - top});
            shown[place] = look;
        }
        ++place;
        x += width;
        remaining -= width;
    }
    if (whole)
        repaint();
    else if (!dirty.isEmpty())
        repaint (dirty);
}

std::pair<int, int> Meter_list::changedRows (const Column_look& before, const Column_look& after, int area_height)
{
    // A row changes colour only where a bar's top passed it: between the old and the new top
    // of the fast bar or of the slow one. A new tint or colour changes the whole column.
    if (before.clipped != after.clipped || before.colour != after.colour || before.slow < 0 || before.fast < 0)
        return {0, area_height};
    int highest = area_height;
    int lowest = 0;
    const auto passed = [&] (int from, int to)
    {
        if (from == to)
            return;
        highest = std::min (highest, area_height - std::max (from, to));
        lowest = std::max (lowest, area_height - std::min (from, to));
    };
    passed (before.fast, after.fast);
    passed (before.slow, after.slow);
    return highest < lowest ? std::pair{highest, lowest} : std::pair{0, 0};
}

void Meter_list::mouseUp (const juce::MouseEvent&)
{
    analyzer.clear_clips();
    repaint();
}
