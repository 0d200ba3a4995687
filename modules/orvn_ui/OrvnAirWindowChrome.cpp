// The theme's own title bar and window buttons.
#include "orvn_ui/DocumentWindowButton.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"

using namespace juce;

// Fills the bar, then lays the parts of the title out from left to right in one shrinking strip.
// An empty name gives no parts, so only the background is drawn.
void OrvnAirLookAndFeel::drawDocumentWindowTitleBar (
    DocumentWindow& window, Graphics& g, int w, int h, int, int, Image const*, bool)
{
    g.fillAll (findColour (titleBarBackgroundColourId));

    Font const font ((float)h * 0.65f, Font::bold);
    g.setColour (findColour (titleBarTextColourId));

    // ";" splits the title into a left-aligned, centred and right-aligned part; each part starts
    // where the text of the one before it ends.
    auto const name = window.getName();
    StringArray parts;
    if (name.isNotEmpty())
        parts.addTokens (name, ";", "");

    // x and room describe the strip still free, and their sum stays at w - 25, where a
    // right-aligned last part ends. With w = 800 and h = 24 the strip starts at 72 and is 703
    // wide; three buttons placed on the left end at 4 + 3 * 21 = 67, just before it.
    auto x = 3 * h;
    auto room = w - 3 * h - 25;
    for (int index = 0; index < parts.size(); ++index)
    {
        // The test for the first part wins, so a title without ";" is left-aligned. Of two parts
        // the second is the last and goes right; centring needs at least three.
        auto justification = Justification::centred;
        if (index == 0)
            justification = Justification::centredLeft;
        else if (index == parts.size() - 1)
            justification = Justification::centredRight;

        GlyphArrangement glyphs;
        glyphs.addFittedText (font, parts[index], (float)x, 0.0f, (float)room, (float)h, justification, 1, 0.2f);
        glyphs.draw (g);

        // The cap stops room at zero when the glyphs measure wider than the strip.
        auto const used = jmin (room, (int)glyphs.getBoundingBox (0, -1, true).getWidth());
        x += used;
        room -= used;
    }
}

// The window that asks for the button takes ownership of it. Minimise and close pass one path
// twice, as they have a single look.
Button* OrvnAirLookAndFeel::createDocumentWindowButton (int buttonType)
{
    constexpr float symbolScale = 0.55f;

    if (buttonType == DocumentWindow::minimiseButton)
    {
        Path line;
        line.addLineSegment ({0.0f, 0.5f, 1.0f, 0.5f}, 0.25f);
        return new DocumentWindowButton ("minimise", line, line, symbolScale);
    }

    if (buttonType == DocumentWindow::maximiseButton)
    {
        Path plus;
        plus.addLineSegment ({0.5f, 0.0f, 0.5f, 1.0f}, 0.25f);
        plus.addLineSegment ({0.0f, 0.5f, 1.0f, 0.5f}, 0.25f);

        // Two overlapping frames: the window as it is when full screen.
        Path frames;
        // The back frame stays open between (45, 100) and (100, 45), because its missing corner
        // lies under the front square, which spans 45 to 145.
        frames.startNewSubPath (45.0f, 100.0f);
        frames.lineTo (0.0f, 100.0f);
        frames.lineTo (0.0f, 0.0f);
        frames.lineTo (100.0f, 0.0f);
        frames.lineTo (100.0f, 45.0f);
        frames.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        Path framesOutline;
        PathStrokeType (30.0f, PathStrokeType::mitered, PathStrokeType::butt).createStrokedPath (framesOutline, frames);
        return new DocumentWindowButton ("maximise", plus, framesOutline, symbolScale);
    }

    if (buttonType == DocumentWindow::closeButton)
    {
        Path cross;
        cross.addLineSegment ({0.0f, 0.0f, 1.0f, 1.0f}, 0.35f);
        cross.addLineSegment ({1.0f, 0.0f, 0.0f, 1.0f}, 0.35f);
        return new DocumentWindowButton ("close", cross, cross, symbolScale);
    }

    jassertfalse;
    return nullptr;
}

void OrvnAirLookAndFeel::positionDocumentWindowButtons (DocumentWindow&,
                                                        int titleBarX,
                                                        int titleBarY,
                                                        int titleBarW,
                                                        int titleBarH,
                                                        Button* minimiseButton,
                                                        Button* maximiseButton,
                                                        Button* closeButton,
                                                        bool positionTitleBarButtonsOnLeft)
{
    // A bar 24 high gives buttons 24 - 3 = 21 wide.
    auto const width = titleBarH - titleBarH / 8;
    auto place = [&] (Button* button, int x)
    {
        if (button != nullptr)
            button->setBounds (x, titleBarY, width, titleBarH);
    };

    if (positionTitleBarButtonsOnLeft)
    {
        auto x = titleBarX + 4;
        // An absent button takes no space here, so the next one moves up; on the right its gap
        // remains.
        for (auto* button : {closeButton, minimiseButton, maximiseButton})
        {
            if (button == nullptr)
                continue;
            place (button, x);
            x += width;
        }
        return;
    }

    // With a bar 800 wide and 24 high, starting at 0, close lands at 774, maximise at 748 and
    // minimise at 727. The extra quarter width sets close apart from the other two.
    auto x = titleBarX + titleBarW - width - width / 4;
    place (closeButton, x);
    x -= width + width / 4;
    place (maximiseButton, x);
    x -= width;
    place (minimiseButton, x);
}
