/*
 * Checks the look and feel on three levels: the colours and typefaces it answers with, the tooltip
 * window its instances share, and the pixels its draw methods leave. The first two groups are
 * tables of cases run by parameterised tests. The drawing tests call the look and feel's methods
 * directly on blank images, with the component's state set beforehand, and then sample single
 * pixels or the bounds of what was drawn. Expected colours are ARGB values, mostly worked out from
 * the accent 4c7aa8.
 */
#include <gtest/gtest.h>

#include "ui/Ui_fixture.h"

using namespace juce;

namespace
{
struct Palette_case
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    char const* name;
    int id;
    uint32 expected;
};

// GoogleTest finds this by argument lookup and prints the name where it would otherwise dump the
// struct's bytes. It has to stay in the namespace of Palette_case.
void PrintTo (Palette_case const& entry, std::ostream* out)
{
    *out << entry.name;
}

class Palette : public ::testing::TestWithParam<Palette_case>
{
};

TEST_P (Palette, holds_the_value_for_accent_4c7aa8)
{
    OrvnAirLookAndFeel const lookAndFeel (Colour (0xff4c7aa8));
    EXPECT_TRUE (sameColour (lookAndFeel.findColour (GetParam().id), GetParam().expected, 0));
}

// The top byte is alpha: 0xa84c7aa8 is the accent at 168 of 255 and 0x664c7aa8 at 102, or 40
// percent. 0xff7fa0c0 equals JUCE's brighter() with its default 0.4, as red goes from 76 to 255 -
// 179 / 1.4 = 127. Entries such as 0xff303030 are plain greys. A new accent in the test above
// means new values for the entries derived from it.
INSTANTIATE_TEST_SUITE_P (
    OrvnAirLookAndFeel,
    Palette,
    ::testing::Values (Palette_case{"TextButton_button", TextButton::buttonColourId, 0xa84c7aa8},
                       Palette_case{"TextButton_buttonOn", TextButton::buttonOnColourId, 0xff4c7aa8},
                       Palette_case{"TextButton_textOff", TextButton::textColourOffId, 0xff4c7aa8},
                       Palette_case{"Label_outlineWhenEditing", Label::outlineWhenEditingColourId, 0xff7fa0c0},
                       Palette_case{"TableHeader_highlight", TableHeaderComponent::highlightColourId, 0x8899aadd},
                       Palette_case{"TableHeader_background", TableHeaderComponent::backgroundColourId, 0xff303030},
                       Palette_case{"TextEditor_highlight", TextEditor::highlightColourId, 0x664c7aa8},
                       Palette_case{"TabbedButtonBar_tabOutline", TabbedButtonBar::tabOutlineColourId, 0x804c7aa8},
                       Palette_case{"Toolbar_mouseOver", Toolbar::buttonMouseOverBackgroundColourId, 0xff515151},
                       Palette_case{"Toolbar_mouseDown", Toolbar::buttonMouseDownBackgroundColourId, 0xff929292},
                       Palette_case{"HyperlinkButton_text", HyperlinkButton::textColourId, 0xff9999ff},
                       Palette_case{"AlertWindow_background", AlertWindow::backgroundColourId, 0xff363636},
                       Palette_case{"ResizableWindow_background", ResizableWindow::backgroundColourId, 0xff252525},
                       Palette_case{"DrawableButton_backgroundOn", DrawableButton::backgroundOnColourId, 0x664c7aa8},
                       Palette_case{"Slider_textBoxBackground", Slider::textBoxBackgroundColourId, 0x00252525},
                       Palette_case{"SidePanel_dismissDown", SidePanel::dismissButtonDownColour, 0x00484848},
                       Palette_case{"CodeEditor_lineNumberBackground", 0x1004504, 0x804c7aa8},
                       Palette_case{"MidiKeyboard_keyDownOverlay", 0x1005004, 0xffb6b600},
                       Palette_case{"titleBarBackground", OrvnAirLookAndFeel::titleBarBackgroundColourId, 0xff2b2b2b},
                       Palette_case{"titleBarText", OrvnAirLookAndFeel::titleBarTextColourId, 0xffffffff},
                       Palette_case{"windowButtonBody", OrvnAirLookAndFeel::windowButtonBodyColourId, 0xff1a1a1a},
                       Palette_case{"windowButtonTopEdge", OrvnAirLookAndFeel::windowButtonTopEdgeColourId, 0xff161616},
                       Palette_case{
                           "windowButtonBottomEdge", OrvnAirLookAndFeel::windowButtonBottomEdgeColourId, 0xff333333},
                       Palette_case{"windowButtonSymbol", OrvnAirLookAndFeel::windowButtonSymbolColourId, 0xff4e4e4e}),
    [] (auto const& info) { return std::string (info.param.name); });

// The request is made of monospaced and style; family and faceStyle are the answer expected for
// it. The label names the test and follows the same naming rules as in the palette table.
struct Typeface_case
{
    char const* label;
    bool monospaced;
    char const* style;
    char const* family;
    char const* faceStyle;
};

void PrintTo (Typeface_case const& entry, std::ostream* out)
{
    *out << entry.label;
}

class Typeface_choice : public ::testing::TestWithParam<Typeface_case>
{
};

TEST_P (Typeface_choice, serves_the_embedded_face_for_the_request)
{
    OrvnAirLookAndFeel lookAndFeel (Colour (0xff4c7aa8));
    auto const& request = GetParam();
    // JUCE's default names are placeholders, not real families, so it is the look and feel that
    // has to turn them into a face.
    auto const name = request.monospaced ? Font::getDefaultMonospacedFontName() : Font::getDefaultSansSerifFontName();

    auto const typeface = lookAndFeel.getTypefaceForFont (Font (name, request.style, 20.0f));

    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), request.family);
    EXPECT_EQ (typeface->getStyle(), request.faceStyle);
}

// A monospaced request gets the regular face whatever its style. A sans serif request gets the
// bold face when "bold" stands in the style as a whole word in any letter case: "Bold Italic"
// does, while "Boldface" and "Semibold" fall back to regular.
INSTANTIATE_TEST_SUITE_P (
    OrvnAirLookAndFeel,
    Typeface_choice,
    ::testing::Values (Typeface_case{"mono_regular", true, "Regular", "Source Code Pro", "Regular"},
                       Typeface_case{"mono_bold", true, "Bold", "Source Code Pro", "Regular"},
                       Typeface_case{"mono_italic", true, "Italic", "Source Code Pro", "Regular"},
                       Typeface_case{"Bold", false, "Bold", "Source Sans Pro", "Bold"},
                       Typeface_case{"bold", false, "bold", "Source Sans Pro", "Bold"},
                       Typeface_case{"Bold_Italic", false, "Bold Italic", "Source Sans Pro", "Bold"},
                       Typeface_case{"Boldface", false, "Boldface", "Source Sans Pro", "Regular"},
                       Typeface_case{"Semibold", false, "Semibold", "Source Sans Pro", "Regular"},
                       Typeface_case{"Italic", false, "Italic", "Source Sans Pro", "Regular"},
                       Typeface_case{"Regular_placeholder", false, "<Regular>", "Source Sans Pro", "Regular"}),
    [] (auto const& info) { return std::string (info.param.label); });

TEST (OrvnAirLookAndFeel, instances_share_one_tooltip_window_that_outlives_all_but_the_last)
{
    auto first = std::make_unique<OrvnAirLookAndFeel> (Colour (0xff4c7aa8));
    // SharedResourcePointer gives all its holders in the process one object and counts them. The
    // observer is itself a holder, so 2 means the look and feel has one too. An instance left
    // alive by another test would raise these counts.
    SharedResourcePointer<TooltipWindow> observer;
    auto* const window = &observer.get();
    EXPECT_EQ (observer.getReferenceCount(), 2);

    auto second = std::make_unique<OrvnAirLookAndFeel> (Colour (0xff2bc27c));
    EXPECT_EQ (observer.getReferenceCount(), 3);

    first.reset();
    EXPECT_EQ (observer.getReferenceCount(), 2);
    // The same address shows that the window was kept, not destroyed and made again, when the
    // instance that came first went away.
    EXPECT_EQ (&observer.get(), window);
}

class Theme_buttons : public Themed_test
{
protected:
    // Paints only the background, without the button's text, so any pixel can be sampled. Red is
    // passed as the base colour and none of the expected results derive from it: the colour has to
    // come from the theme or the button.
    Image background (Button& button, bool highlighted, bool down)
    {
        auto image = blankImage (button.getWidth(), button.getHeight());
        Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, Colours::red, highlighted, down);
        return image;
    }
};

TEST_F (Theme_buttons, a_push_button_is_filled_with_the_accent_adjusted_for_its_state)
{
    TextButton button ("Play");
    button.setSize (100, 40);
    // The colours fit a highlight that brightens by 0.3 and a press that darkens by 0.3. Red 76
    // becomes 255 - 179 / 1.3 = 117 (0x75) or 76 / 1.3 = 58 (0x3a). With both, the highlight comes
    // first: 117 / 1.3 = 90 (0x5a), where the other order would give 103.
    struct
    {
        bool highlighted, down;
        uint32 expected;
    } const cases[] = {
        {false, false, 0xff4c7aa8}, {true, false, 0xff7598bc}, {false, true, 0xff3a5d81}, {true, true, 0xff5a7490}};

    for (auto const& state : cases)
    {
        auto const image = background (button, state.highlighted, state.down);
        // The two opposite corners are sampled, so rounded corners or a border would fail here.
        EXPECT_TRUE (samePixel (image, 0, 0, state.expected)) << state.highlighted << state.down;
        EXPECT_TRUE (samePixel (image, 99, 39, state.expected)) << state.highlighted << state.down;
    }

    button.setEnabled (false);
    // 0x80 is half opacity. Only alpha is compared for the disabled state.
    EXPECT_EQ (background (button, false, false).getPixelAt (50, 20).getAlpha(), 0x80);
    EXPECT_EQ (button.getMouseCursor(), MouseCursor (MouseCursor::NormalCursor));
}

TEST_F (Theme_buttons, a_toggling_button_shows_the_button_colour_while_off_and_the_on_colour_while_on)
{
    TextButton button ("Loop");
    button.setSize (60, 30);
    button.setClickingTogglesState (true);
    // A button that toggles uses the theme's button colour with its lower alpha while off, unlike
    // the push button above, which is filled with the opaque accent.
    EXPECT_TRUE (samePixel (background (button, false, false), 30, 15, 0xa84c7aa8));
    EXPECT_EQ (button.getMouseCursor(), MouseCursor (MouseCursor::PointingHandCursor));

    button.setToggleState (true, dontSendNotification);
    EXPECT_TRUE (samePixel (background (button, false, false), 30, 15, 0xff4c7aa8));

    // A colour set on the button itself wins over the theme's.
    button.setColour (TextButton::buttonOnColourId, Colour (0xff112233));
    EXPECT_TRUE (samePixel (background (button, false, false), 30, 15, 0xff112233));
}

TEST_F (Theme_buttons, a_button_inside_a_slider_leaves_its_left_five_pixels_clear)
{
    Slider slider;
    TextButton button;
    slider.addAndMakeVisible (button);
    button.setSize (20, 20);

    auto const image = background (button, false, false);
    // The fill covers x from 5 to 19 over the full height, which leaves 15 of the 20 pixels. The
    // parent alone makes the difference, as nothing is set on the button but its size.
    EXPECT_EQ (boundsOfPixels (image, isDrawn), Rectangle<int> (5, 0, 15, 20));
}

TEST_F (Theme_buttons, a_disabled_tab_is_grey_with_darkened_text)
{
    TabbedButtonBar bar (TabbedButtonBar::TabsAtTop);
    bar.addTab ("SETUP", Colour (0xff2bc27c), 0);
    bar.setSize (400, 80);
    auto* tab = bar.getTabButton (0);
    // Both colours are set alike, so the fill is the same whether or not the tab counts as the
    // selected one.
    tab->setColour (TextButton::buttonColourId, Colour (0xff2bc27c));
    tab->setColour (TextButton::buttonOnColourId, Colour (0xff2bc27c));
    ASSERT_EQ (tab->getWidth(), 115);

    auto enabled = blankImage (tab->getWidth(), tab->getHeight());
    {
        Graphics g (enabled);
        lookAndFeel.drawTabButton (*tab, g, false, false);
    }
    // A pixel near the corner, clear of the text in the middle.
    EXPECT_TRUE (samePixel (enabled, 2, 2, 0xff2bc27c));

    tab->setEnabled (false);
    auto disabled = blankImage (tab->getWidth(), tab->getHeight());
    {
        Graphics g (disabled);
        lookAndFeel.drawTabButton (*tab, g, false, false);
    }
    EXPECT_TRUE (samePixel (disabled, 2, 2, 0x808a8a8a));

    // Where a glyph covers a pixel fully, the text's own colour shows over the translucent fill.
    Colour brightest;
    // Starts from transparent black, so any drawn pixel wins. The fill has brightness 0x8a and the
    // text 0xb6, and blended glyph edges lie in between, so the brightest pixel is pure text.
    for (int y = 0; y < disabled.getHeight(); ++y)
        for (int x = 0; x < disabled.getWidth(); ++x)
            if (disabled.getPixelAt (x, y).getBrightness() > brightest.getBrightness())
                brightest = disabled.getPixelAt (x, y);
    // 0xb6 is 182, which is what JUCE's default darker() makes of white: 255 / 1.4.
    EXPECT_TRUE (sameColour (brightest, 0xffb6b6b6));
}

TEST_F (Theme_buttons, a_radio_circle_is_opaque_when_enabled_and_half_transparent_when_disabled)
{
    ToggleButton button ("Stereo");
    button.setRadioGroupId (1);
    button.setSize (200, 40);
    // The circle's opacity does not follow the colour's own alpha.
    button.setColour (TextButton::buttonOnColourId, Colour (0x404c7aa8));

    // Paints afresh on each call, so a change to the button shows in the next image.
    auto draw = [&]
    {
        auto image = blankImage (200, 40);
        Graphics g (image);
        lookAndFeel.drawToggleButton (g, button, false, false);
        return image;
    };
    // size = min(22, 0.75 * 40): the circle is (0, 9, 22, 22).
    EXPECT_TRUE (samePixel (draw(), 11, 20, 0xff4c7aa8));
    // Four pixels above the circle's top edge at 9. The pixel sampled before, (11, 20), is its
    // centre.
    EXPECT_FALSE (isDrawn (draw().getPixelAt (11, 5)));

    button.setEnabled (false);
    EXPECT_EQ (draw().getPixelAt (11, 20).getAlpha(), 0x80);
}

TEST_F (Theme_buttons, resizers_are_flat_and_brighten_under_the_mouse)
{
    auto corner = [&] (bool over, bool dragging)
    {
        auto image = blankImage (40, 40);
        Graphics g (image);
        lookAndFeel.drawCornerResizer (g, 40, 40, over, dragging);
        return image;
    };
    // Drawn at (35, 35) and clear at (5, 5): the mark sits towards the bottom right corner. The
    // hover colour fits a brightening by 0.5, as red 83 becomes 255 - 172 / 1.5 = 140 (0x8c).
    // Dragging without hovering leaves the corner unchanged.
    EXPECT_TRUE (samePixel (corner (false, false), 35, 35, 0xff53566a));
    EXPECT_FALSE (isDrawn (corner (false, false).getPixelAt (5, 5)));
    EXPECT_TRUE (samePixel (corner (true, false), 35, 35, 0xff8c8e9b));
    EXPECT_TRUE (samePixel (corner (false, true), 35, 35, 0xff53566a));

    auto bar = [&] (bool over, bool dragging)
    {
        auto image = blankImage (8, 100);
        Graphics g (image);
        lookAndFeel.drawStretchableLayoutResizerBar (g, 8, 100, true, over, dragging);
        return image;
    };
    // The bar uses the accent and, unlike the corner, brightens for a drag as well as for
    // hovering. Its brighter colour is the one the palette gives to the label outline.
    EXPECT_TRUE (samePixel (bar (false, false), 4, 50, 0xff4c7aa8));
    EXPECT_TRUE (samePixel (bar (true, false), 4, 50, 0xff7fa0c0));
    EXPECT_TRUE (samePixel (bar (false, true), 4, 50, 0xff7fa0c0));
}

TEST_F (Theme_buttons, button_text_is_dropped_below_nine_pixels_and_subtext_adds_a_line)
{
    TextButton button ("SAVE");
    auto textBounds = [&] (int width, int height)
    {
        button.setSize (width, height);
        auto image = blankImage (width, height);
        Graphics g (image);
        lookAndFeel.drawButtonText (g, button, false, false);
        return boundsOfPixels (image, isDrawn);
    };

    // The checks at the end keep four pixels clear above and below the text. A height of 16 then
    // leaves 8, under the nine of the test's name. A width of 16 drops the text as well.
    EXPECT_TRUE (textBounds (16, 60).isEmpty());
    EXPECT_TRUE (textBounds (200, 16).isEmpty());

    auto const oneLine = textBounds (200, 60);
    // The second line comes from a property on the button, read at the time of drawing, so no
    // other call is needed between the two images.
    button.getProperties().set ("subtext", "as new preset");
    auto const twoLines = textBounds (200, 60);
    EXPECT_FALSE (oneLine.isEmpty());
    // Heights are compared with each other because exact glyph bounds depend on the font.
    EXPECT_GT (twoLines.getHeight(), oneLine.getHeight());
    EXPECT_GE (twoLines.getY(), 4);
    EXPECT_LE (twoLines.getBottom(), 56);
}
} // namespace
