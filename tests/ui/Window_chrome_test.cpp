/*
 * Checks how the theme's look-and-feel makes, places and paints the title bar buttons and draws
 * the title text. Nothing needs a screen: buttons and title bars are painted straight into images,
 * whose pixels are then compared or counted. makeButton supplies a real button from the theme, and
 * paint renders it in a chosen mouse state. The colours come from the default theme that
 * Themed_test installs around every test.
 */
#include <gtest/gtest.h>

#include "orvn_ui/DocumentWindowButton.h"
#include "ui/Ui_fixture.h"

using namespace juce;

namespace
{
class Window_chrome : public Themed_test
{
protected:
    // The factory returns a raw pointer that the caller must delete, so the result goes into a
    // unique_ptr. The size 44 by 50 is what the theme gives a button in a title bar of height 50.
    std::unique_ptr<DocumentWindowButton> makeButton (int type)
    {
        auto* button = dynamic_cast<DocumentWindowButton*> (lookAndFeel.createDocumentWindowButton (type));
        EXPECT_NE (button, nullptr);
        button->setSize (44, 50);
        return std::unique_ptr<DocumentWindowButton> (button);
    }

    // Passes the hover and pressed states in directly, so no mouse events are needed. The image
    // starts transparent, so the alpha of a pixel comes from the button alone.
    static Image paint (DocumentWindowButton& button, bool highlighted, bool down)
    {
        auto image = blankImage (button.getWidth(), button.getHeight());
        Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image;
    }

    // Counts exact matches only, so blended pixels along an edge are left out.
    static int countPixels (Image const& image, uint32 colour)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getARGB() == colour ? 1 : 0;
        return count;
    }
};

TEST_F (Window_chrome, buttons_are_placed_on_either_side_of_a_fifty_pixel_title_bar)
{
    DocumentWindow window ("ORVN", Colours::black, DocumentWindow::allButtons, false);
    TextButton minimise, maximise, close;
    struct
    {
        bool onLeft;
        // On the left the buttons touch: 4, 48 and 92 are 44 apart. On the right, close ends at
        // 1389, 11 pixels before the edge, and maximise ends at 1334, 11 before close; minimise
        // touches maximise at 1290.
        int closeX, minimiseX, maximiseX;
    } const cases[] = {{true, 4, 48, 92}, {false, 1345, 1246, 1290}};

    for (auto const& placement : cases)
    {
        lookAndFeel.positionDocumentWindowButtons (
            window, 0, 0, 1400, 50, &minimise, &maximise, &close, placement.onLeft);
        EXPECT_EQ (close.getBounds(), Rectangle<int> (placement.closeX, 0, 44, 50)) << placement.onLeft;
        EXPECT_EQ (minimise.getBounds(), Rectangle<int> (placement.minimiseX, 0, 44, 50)) << placement.onLeft;
        EXPECT_EQ (maximise.getBounds(), Rectangle<int> (placement.maximiseX, 0, 44, 50)) << placement.onLeft;
    }

    // A missing button leaves no gap on the left.
    lookAndFeel.positionDocumentWindowButtons (window, 0, 0, 1400, 50, nullptr, &maximise, &close, true);
    // Maximise moves up from 92 to 48, the place minimise would have had.
    EXPECT_EQ (maximise.getX(), 48);
}

TEST_F (Window_chrome, the_title_splits_at_semicolons_into_left_and_right_aligned_parts)
{
    struct
    {
        char const* name;
        // Inclusive ranges for the first and last bright column. With no semicolon nothing is
        // right-aligned, so the last column stays in the left half, at 700 or less.
        int firstFrom, firstTo, lastFrom, lastTo;
    } const cases[] = {
        {"LEFT;RIGHT", 150, 165, 1360, 1375},
        {"ONLY LEFT", 150, 165, 150, 700},
    };

    for (auto const& title : cases)
    {
        DocumentWindow window (title.name, Colours::black, DocumentWindow::allButtons, false);
        auto image = blankImage (1400, 50);
        {
            Graphics g (image);
            // The whole width is offered as title space, so the start near 150 is the theme's own
            // indent, clear of left-hand buttons that end at 136.
            lookAndFeel.drawDocumentWindowTitleBar (window, g, 1400, 50, 0, 1400, nullptr, true);
        }
        EXPECT_TRUE (samePixel (image, 60, 2, 0xff2b2b2b));

        auto const text = boundsOfPixels (image, [] (Colour c) { return c.getBrightness() > 0.5f; });
        EXPECT_GE (text.getX(), title.firstFrom) << title.name;
        EXPECT_LE (text.getX(), title.firstTo) << title.name;
        // getRight is one past the last column, hence the subtraction.
        EXPECT_GE (text.getRight() - 1, title.lastFrom) << title.name;
        EXPECT_LE (text.getRight() - 1, title.lastTo) << title.name;
    }
}

TEST_F (Window_chrome, a_pressed_key_cap_is_smaller_and_the_symbol_shows_the_state)
{
    auto close = makeButton (DocumentWindow::closeButton);
    auto const up = countPixels (paint (*close, false, false), 0xff1a1a1a);
    auto const pressed = countPixels (paint (*close, false, true), 0xff1a1a1a);
    EXPECT_GT (up, 0);
    EXPECT_LT (pressed, up);

    // With the body clear, the middle of the cross shows the symbol's colour alone.
    close->setColour (OrvnAirLookAndFeel::windowButtonBodyColourId, Colours::transparentBlack);
    // (22, 25) is the centre of the 44 by 50 button, where the strokes of the cross meet.
    EXPECT_TRUE (samePixel (paint (*close, false, false), 22, 25, 0xff4e4e4e));
    EXPECT_TRUE (samePixel (paint (*close, true, false), 22, 25, 0xff808080));
    // Pressing changes the size of the cap but not the symbol's colour; only hovering lightens it.
    EXPECT_TRUE (samePixel (paint (*close, false, true), 22, 25, 0xff4e4e4e));
    close->setEnabled (false);
    // 0x99 is 153 of 255, so a disabled symbol is drawn at 60 percent opacity.
    EXPECT_EQ (paint (*close, true, false).getPixelAt (22, 25).getAlpha(), 0x99);
}

TEST_F (Window_chrome, the_maximise_button_shows_a_plus_until_toggled)
{
    auto maximise = makeButton (DocumentWindow::maximiseButton);
    EXPECT_EQ (maximise->getName(), "maximise");
    maximise->setColour (OrvnAirLookAndFeel::windowButtonBodyColourId, Colours::transparentBlack);
    auto const plus = paint (*maximise, false, false);
    maximise->setToggleState (true, dontSendNotification);
    auto const frames = paint (*maximise, false, false);

    // The plus crosses the middle; the frames leave it open.
    EXPECT_TRUE (samePixel (plus, 22, 25, 0xff4e4e4e));
    EXPECT_FALSE (sameColour (frames.getPixelAt (22, 25), 0xff4e4e4e));
}

TEST_F (Window_chrome, only_the_three_window_button_types_are_made)
{
    EXPECT_EQ (makeButton (DocumentWindow::minimiseButton)->getName(), "minimise");
    EXPECT_EQ (makeButton (DocumentWindow::closeButton)->getName(), "close");
    // The types are the bit flags 1, 2 and 4, so 3 is a combination and names no single button.
    std::unique_ptr<Button> other (lookAndFeel.createDocumentWindowButton (3));
    EXPECT_EQ (other, nullptr);
}
} // namespace
