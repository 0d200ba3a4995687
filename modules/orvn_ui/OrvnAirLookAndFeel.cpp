/*
 * Fills the theme's colour table from one accent, serves the embedded typefaces and paints
 * buttons, toggles, tabs and resizer handles. The constructor does all the colour set-up; from
 * then on JUCE calls the other methods whenever it measures or repaints a component, passing hover
 * and press state in as flags. Colours are looked up by id, usually on the component being
 * painted, so a colour set on one component wins over the theme's. The methods also lean on each
 * other: tabs get their background from the button painter and plain toggles get their box from
 * the tick box painter, so a change there shows in both places.
 */
#include "orvn_ui/OrvnAirLookAndFeel.h"

#include <BinaryData.h>

#include "orvn_ui/OrvnAirDrawingRules.h"

using namespace juce;
using namespace orvn_air;

// The ids stored here and those stored by setPalette do not overlap, so neither set can overwrite
// the other. Apart from the editing outline below, the colours in this body are fixed and stay the
// same whatever the accent.
OrvnAirLookAndFeel::OrvnAirLookAndFeel (Colour const& accent)
{
    setColour (titleBarBackgroundColourId, Colour (0xff2b2b2b));
    setColour (titleBarTextColourId, Colour (0xffffffff));
    setColour (windowButtonBodyColourId, Colour (0xff1a1a1a));
    setColour (windowButtonTopEdgeColourId, Colour (0xff161616));
    setColour (windowButtonBottomEdgeColourId, Colour (0xff333333));
    setColour (windowButtonSymbolColourId, Colour (0xff4e4e4e));

    // JUCE hands this colour to the text editor that a Label opens, as the editor's focused
    // outline. drawLabel does not read it, and since the resting outline in setPalette is
    // transparent, a label normally shows a frame only while it is being edited.
    setColour (Label::outlineWhenEditingColourId, accent.brighter (0.4f));
    setColour (TableHeaderComponent::textColourId, Colour (0xffffffff));
    setColour (TableHeaderComponent::backgroundColourId, Colour (0xff303030));
    setColour (TableHeaderComponent::outlineColourId, Colour (0x00000000));

    setPalette (accent);
}

OrvnAirLookAndFeel::~OrvnAirLookAndFeel() = default;

// Every colour is derived from the accent or from the few greys and whites below, so a different
// accent recolours the whole set consistently. The base class has already stored its own defaults
// by the time this runs; an id that is not listed keeps that default.
void OrvnAirLookAndFeel::setPalette (Colour accent)
{
    // withAlpha replaces the alpha the accent came with instead of scaling it, so these are always
    // about 40, 50 and 66 percent opaque. Entries that use accent itself keep whatever alpha the
    // caller gave it.
    auto const a66 = accent.withAlpha ((uint8)0x66);
    auto const a80 = accent.withAlpha ((uint8)0x80);
    auto const aa8 = accent.withAlpha ((uint8)0xa8);
    Colour const white (0xffffffff);
    Colour const clear (0x00000000);
    Colour const window (0xff252525);
    Colour const dialog (0xff363636);

    struct Entry
    {
        int id;
        Colour colour;
    };
    // The rows are stored in order, so if an id were listed twice the later row would win.
    Entry const palette[] = {
        {TextButton::buttonColourId, aa8},
        {TextButton::buttonOnColourId, accent},
        {TextButton::textColourOffId, accent},
        {TextButton::textColourOnId, white},
        {ToggleButton::textColourId, white},
        {ToggleButton::tickColourId, white},
        {ToggleButton::tickDisabledColourId, Colour (0x80ffffff)},
        {TextEditor::backgroundColourId, window},
        {TextEditor::textColourId, white},
        {TextEditor::highlightColourId, a66},
        {TextEditor::highlightedTextColourId, white},
        {TextEditor::outlineColourId, accent},
        {TextEditor::focusedOutlineColourId, accent},
        {TextEditor::shadowColourId, clear},
        {CaretComponent::caretColourId, Colour (0x66ffffff)},
        {Label::backgroundColourId, clear},
        {Label::textColourId, white},
        {Label::outlineColourId, clear},
        {Label::textWhenEditingColourId, white},
        {ScrollBar::backgroundColourId, clear},
        {ScrollBar::thumbColourId, clear},
        {ScrollBar::trackColourId, clear},
        {TreeView::dragAndDropIndicatorColourId, accent},
        {TreeView::backgroundColourId, clear},
        {TreeView::linesColourId, clear},
        {TreeView::selectedItemBackgroundColourId, clear},
        {TreeView::oddItemsColourId, clear},
        {TreeView::evenItemsColourId, clear},
        {PopupMenu::backgroundColourId, window},
        {PopupMenu::textColourId, white},
        {PopupMenu::headerTextColourId, white},
        {PopupMenu::highlightedTextColourId, white},
        {PopupMenu::highlightedBackgroundColourId, a66},
        {ComboBox::backgroundColourId, accent},
        {ComboBox::buttonColourId, accent},
        {ComboBox::outlineColourId, clear},
        {ComboBox::textColourId, white},
        {ComboBox::arrowColourId, white},
        {ComboBox::focusedOutlineColourId, accent},
        {PropertyComponent::backgroundColourId, window},
        {PropertyComponent::labelTextColourId, white},
        {TextPropertyComponent::backgroundColourId, window},
        {TextPropertyComponent::textColourId, white},
        {TextPropertyComponent::outlineColourId, accent},
        {BooleanPropertyComponent::backgroundColourId, window},
        {BooleanPropertyComponent::outlineColourId, accent},
        {ListBox::backgroundColourId, window},
        {ListBox::outlineColourId, accent},
        {ListBox::textColourId, white},
        {Slider::backgroundColourId, Colour (0x80000000)},
        {Slider::thumbColourId, accent},
        {Slider::trackColourId, accent},
        {Slider::rotarySliderFillColourId, a66},
        {Slider::rotarySliderOutlineColourId, window},
        {Slider::textBoxTextColourId, white},
        {Slider::textBoxBackgroundColourId, Colour (0x00252525)},
        {Slider::textBoxHighlightColourId, Colour (0x66000000)},
        {Slider::textBoxOutlineColourId, clear},
        {ResizableWindow::backgroundColourId, window},
        {DocumentWindow::textColourId, white},
        {AlertWindow::backgroundColourId, dialog},
        {AlertWindow::textColourId, white},
        {AlertWindow::outlineColourId, clear},
        {ProgressBar::backgroundColourId, window},
        {ProgressBar::foregroundColourId, a66},
        {TooltipWindow::backgroundColourId, window},
        {TooltipWindow::textColourId, white},
        {TooltipWindow::outlineColourId, clear},
        {TabbedComponent::backgroundColourId, clear},
        {TabbedComponent::outlineColourId, accent},
        {TabbedButtonBar::tabOutlineColourId, a80},
        {TabbedButtonBar::frontOutlineColourId, accent},
        {Toolbar::backgroundColourId, Colour (0x66252525)},
        {Toolbar::separatorColourId, accent},
        {Toolbar::buttonMouseOverBackgroundColourId, window.contrasting (0.2f)},
        {Toolbar::buttonMouseDownBackgroundColourId, window.contrasting (0.5f)},
        {Toolbar::labelTextColourId, white},
        {Toolbar::editingModeOutlineColourId, accent},
        {DrawableButton::textColourId, white},
        {DrawableButton::textColourOnId, white},
        {DrawableButton::backgroundColourId, clear},
        {DrawableButton::backgroundOnColourId, a66},
        {HyperlinkButton::textColourId, white.interpolatedWith (Colours::blue, 0.4f)},
        {GroupComponent::outlineColourId, accent},
        {GroupComponent::textColourId, white},
        {BubbleComponent::backgroundColourId, window},
        {BubbleComponent::outlineColourId, accent},
        {DirectoryContentsDisplayComponent::highlightColourId, a66},
        {DirectoryContentsDisplayComponent::textColourId, white},
        {DirectoryContentsDisplayComponent::highlightedTextColourId, white},
        {FileBrowserComponent::currentPathBoxBackgroundColourId, window},
        {FileBrowserComponent::filenameBoxBackgroundColourId, window},
        {FileBrowserComponent::currentPathBoxTextColourId, white},
        {FileBrowserComponent::currentPathBoxArrowColourId, white},
        {FileBrowserComponent::filenameBoxTextColourId, white},
        {FileChooserDialogBox::titleTextColourId, white},
        {FileSearchPathListComponent::backgroundColourId, window},
        {LassoComponent<int>::lassoFillColourId, clear},
        {LassoComponent<int>::lassoOutlineColourId, accent},
        {SidePanel::backgroundColour, window},
        {SidePanel::titleTextColour, white},
        {SidePanel::shadowBaseColour, Colour (0xff1a1a1a)},
        {SidePanel::dismissButtonNormalColour, clear},
        {SidePanel::dismissButtonOverColour, clear},
        {SidePanel::dismissButtonDownColour, Colour (0x00484848)},
    };
    // setColour replaces a value already held under the same id, which is how these rows take the
    // place of the LookAndFeel_V4 defaults.
    for (auto const& entry : palette)
        setColour (entry.id, entry.colour);

    // Ids of classes in juce_gui_extra and juce_audio_utils, which these sources do not include.
    Entry const elsewhere[] = {
        {0x100ad00, window},              // KeyMappingEditorComponent background
        {0x100ad01, white},               // KeyMappingEditorComponent text
        {0x1007000, clear},               // ColourSelector background
        {0x1007001, white},               // ColourSelector label text
        {0x1004500, window},              // CodeEditorComponent background
        {0x1004502, Colour (0x66000000)}, // CodeEditorComponent highlight
        {0x1004503, white},               // CodeEditorComponent default text
        {0x1004504, a80},                 // CodeEditorComponent line number background
        {0x1004505, clear},               // CodeEditorComponent line number text
    };
    // The ids are plain numbers here, so the compiler cannot notice if JUCE ever renumbers them;
    // compare them with the JUCE headers when upgrading.
    for (auto const& entry : elsewhere)
        setColour (entry.id, entry.colour);

    // MidiKeyboardComponent, ids 0x1005000 to 0x1005008.
    uint32 const keyboard[] = {
        0xffffffff, 0xff000000, 0x66000000, 0x80ffff00, 0xffb6b600, 0xff000000, 0xffd3d3d3, 0xff000000, 0x4c000000};
    // The position in the array is the offset of the id, so the order of the values matters: index
    // 3, 0x80ffff00, is stored under 0x1005003. Inserting a value in the middle would shift all
    // those after it.
    for (int index = 0; index < (int)std::size (keyboard); ++index)
        setColour (0x1005000 + index, Colour (keyboard[index]));
}

// Chooses among three embedded faces by typeface name and style. A requested family name matters
// only if it is the default monospaced one; any other name gets the sans face, and an italic style
// has no effect on the choice.
Typeface::Ptr OrvnAirLookAndFeel::getTypefaceForFont (Font const& font)
{
    // This test comes first, so a monospaced font asked for in bold still gets the single
    // monospaced face.
    if (font.getTypefaceName() == Font::getDefaultMonospacedFontName())
        return Typeface::createSystemTypefaceFor (BinaryData::monospace_ttf, BinaryData::monospace_ttfSize);

    // Bold only as a word of its own: "Semibold" or "Boldface" are served by the regular face.
    auto const words = StringArray::fromTokens (font.getTypefaceStyle(), " \t-", "");
    // The comparison ignores case, and the hyphen counts as a separator: "Bold Italic" and
    // "Semi-Bold" both contain the word and get the bold face, while "Semibold" is one word and
    // does not.
    if (words.contains ("bold", true))
        return Typeface::createSystemTypefaceFor (BinaryData::sansbold_ttf, BinaryData::sansbold_ttfSize);

    return Typeface::createSystemTypefaceFor (BinaryData::sansregular_ttf, BinaryData::sansregular_ttfSize);
}

// The background colour JUCE passes in is ignored; buttonColour picks the base colour from the
// button itself. drawTabButton calls this too, which is why tabs have a case of their own here.
void OrvnAirLookAndFeel::drawButtonBackground (
    Graphics& g, Button& button, Colour const&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    setHandCursor (button);
    auto const disabled = !button.isEnabled();
    auto colour =
        stateAdjusted (buttonColour (button), disabled, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (disabled && dynamic_cast<TabBarButton*> (&button) != nullptr)
    {
        // A disabled tab loses its hue: the strongest channel divided by 1.4 becomes the level of
        // all three. For example (210, 90, 30) turns into (150, 150, 150), with the alpha
        // unchanged. The result cannot exceed 182.
        auto const level = (uint8)((float)jmax (colour.getRed(), colour.getGreen(), colour.getBlue()) / 1.4f);
        colour = Colour (level, level, level, colour.getAlpha());
    }

    auto area = button.getLocalBounds();
    // A slider's increment and decrement buttons leave the slider's edge showing.
    if (dynamic_cast<Slider*> (button.getParentComponent()) != nullptr)
        area.removeFromLeft (jmin (area.getWidth(), 5));

    g.setColour (colour);
    g.fillRect (area);
}

// Half the button's height, but at most 27: a button 40 high gets 20, and from 54 upwards the size
// stays at 27. drawButtonText takes its font from here, so the measured and the drawn size agree.
Font OrvnAirLookAndFeel::getTextButtonFont (TextButton&, int buttonHeight)
{
    return Font (jmin (27.0f, (float)buttonHeight * 0.5f));
}

// Draws either the caption alone or, when the button has a "subtext" property, the caption with a
// smaller second line. The text uses textColourOnId whatever the toggle state is.
void OrvnAirLookAndFeel::drawButtonText (Graphics& g,
                                         TextButton& button,
                                         bool shouldDrawButtonAsHighlighted,
                                         bool shouldDrawButtonAsDown)
{
    auto const font = getTextButtonFont (button, button.getHeight());
    auto const colour = stateAdjusted (button.findColour (TextButton::textColourOnId),
                                       !button.isEnabled(),
                                       shouldDrawButtonAsHighlighted,
                                       shouldDrawButtonAsDown);

    // A margin of 4 on each side, with a small remainder treated as no room at all: a button 17
    // wide leaves 9 for text, one 16 wide leaves 0.
    auto const width = button.getWidth() - 8;
    auto const height = button.getHeight() - 8;
    Rectangle<int> area (4, 4, width < 9 ? 0 : width, height < 9 ? 0 : height);
    if (dynamic_cast<Slider*> (button.getParentComponent()) != nullptr)
    {
        // The same 5 pixels that drawButtonBackground leaves unpainted on the left, so the text
        // stays centred on the painted part. On a button 100 wide the background covers 5 to 100
        // and the text 9 to 96, both centred on 52.5.
        auto const shift = jmin (area.getWidth(), 5);
        area = area.withX (area.getX() + shift).withWidth (area.getWidth() - shift);
    }

    // A button without the property yields an empty string and takes the single-font path below.
    auto const subtext = button.getProperties()["subtext"].toString();
    if (subtext.isEmpty())
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawFittedText (button.getButtonText(), area, Justification::centred, 2, 0.2f);
        return;
    }

    AttributedString text;
    text.setJustification (Justification::centred);
    // Negative spacing pulls the two lines together so that they read as one block; with a 27 high
    // caption it is -5.4, and the subtext below is 16.2 high.
    text.setLineSpacing (-0.2f * font.getHeight());
    text.append (button.getButtonText(), font, colour);
    text.append ("\n" + subtext, font.withHeight (0.6f * font.getHeight()), colour.darker (0.2f));
    text.draw (g, area.toFloat());
}

void OrvnAirLookAndFeel::drawToggleButton (Graphics& g,
                                           ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted,
                                           bool shouldDrawButtonAsDown)
{
    setHandCursor (button);
    // Three quarters of the height, at most 22, and centred vertically: a button 20 high gets a 15
    // pixel mark starting at 2.5, one 40 high a 22 pixel mark starting at 9. The caption further
    // down uses the same number as its font height.
    auto const size = jmin (22.0f, 0.75f * (float)button.getHeight());
    auto const top = ((float)button.getHeight() - size) / 2.0f;

    // Membership of a radio group decides the shape: a filled circle for one choice among several,
    // a tick box for an independent switch.
    if (button.getRadioGroupId() != 0)
    {
        // The circle does not go through stateAdjusted, so its disabled, hover and press looks are
        // set right here. Hover and press can both apply, brightening first and then darkening.
        auto colour =
            button.findColour (TextButton::buttonOnColourId).withAlpha (button.isEnabled() ? (uint8)0xff : (uint8)0x80);
        if (shouldDrawButtonAsHighlighted)
            colour = colour.brighter (0.4f);
        if (shouldDrawButtonAsDown)
            colour = colour.darker (0.4f);

        Rectangle<float> const circle (0.0f, top, size, size);
        g.setColour (colour);
        g.fillEllipse (circle);
        if (button.getToggleState())
        {
            g.setColour (button.findColour (ToggleButton::textColourId));
            // The inset is taken from both sides, which leaves a dot of 0.4 times the circle's
            // size: 8 across in a circle of 20.
            g.fillEllipse (circle.reduced (0.3f * size));
        }
    }
    else
    {
        drawTickBox (g,
                     button,
                     0.0f,
                     top,
                     size,
                     size,
                     button.getToggleState(),
                     button.isEnabled(),
                     shouldDrawButtonAsHighlighted,
                     shouldDrawButtonAsDown);
    }

    // setOpacity changes the fill that is current, so it has to come after setColour, which would
    // otherwise reset it to the text colour's own alpha.
    g.setColour (button.findColour (ToggleButton::textColourId));
    g.setFont (Font (size));
    if (!button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts 10 pixels after the mark and stops 2 before the right edge: with a 22 pixel
    // mark on a button 200 wide it runs from 32 to 198. On a button too narrow for that, the width
    // is held at 0 instead of going negative.
    auto const textX = roundToInt (size) + 10;
    g.drawFittedText (button.getButtonText(),
                      textX,
                      0,
                      jmax (0, button.getWidth() - textX - 2),
                      button.getHeight(),
                      Justification::centredLeft,
                      10);
}

// Works for any component, not just buttons. For a Button, the enabled state is read from the
// component; the isEnabled argument only counts for components that are not buttons.
void OrvnAirLookAndFeel::drawTickBox (Graphics& g,
                                      Component& component,
                                      float x,
                                      float y,
                                      float w,
                                      float h,
                                      bool ticked,
                                      bool isEnabled,
                                      bool shouldDrawButtonAsHighlighted,
                                      bool shouldDrawButtonAsDown)
{
    Colour colour;
    // A box on a row lit in the accent would vanish in it: there it is drawn as the row's text is.
    auto* button = dynamic_cast<Button*> (&component);
    // This case is tested before the general button case and ignores the disabled, hover and press
    // state, so the box keeps the text's colour throughout.
    if (button != nullptr && onHighlight (*button))
        colour = component.findColour (Label::textColourId);
    else if (button != nullptr)
        colour = stateAdjusted (
            buttonColour (*button), !component.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    else
        colour = component.findColour (isEnabled ? ToggleButton::tickColourId : ToggleButton::tickDisabledColourId);

    // Whole-pixel coordinates keep the 2 pixel outline sharp, since drawToggleButton often passes
    // a fractional top or size.
    g.setColour (colour);
    g.drawRect (
        Rectangle<float> ((float)roundToInt (x), (float)roundToInt (y), (float)roundToInt (w), (float)roundToInt (h)),
        2.0f);

    if (ticked)
    {
        // The height asked for here has no effect on the final size, because the path is stretched
        // to the area below without keeping its proportions.
        auto const tick = getTickShape (0.75f);
        // The tick sits 4 pixels in from the sides and 5 from the top and bottom: 14 by 12 in a
        // box of 22. The lower limit of 0 covers boxes smaller than those margins.
        Rectangle<float> const area (x + 4.0f, y + 5.0f, jmax (0.0f, w - 8.0f), jmax (0.0f, h - 10.0f));
        g.fillPath (tick, tick.getTransformToScaleToFit (area, false));
    }
}

// JUCE trims this amount from a tab's active area, so at 0 the active area is the whole button.
int OrvnAirLookAndFeel::getTabButtonSpaceAroundImage()
{
    return 0;
}

// drawTabButton relies on this being 0 when it works out the text area; with a real overlap it
// would have to trim the tab's ends as well.
int OrvnAirLookAndFeel::getTabButtonOverlap (int)
{
    return 0;
}

// The same length along the bar for each tab, whatever its caption or depth, so tabs do not move
// when a caption changes.
int OrvnAirLookAndFeel::getTabButtonBestWidth (TabBarButton&, int)
{
    return 115;
}

// Paints the background, finds the rectangle left for the caption, lays the text out as if the tab
// were horizontal and then turns it to suit the side the bar is on.
void OrvnAirLookAndFeel::drawTabButton (TabBarButton& button, Graphics& g, bool isMouseOver, bool isMouseDown)
{
    drawButtonBackground (g, button, button.getTabBackgroundColour(), isMouseOver, isMouseDown);

    // The text area as the tab bar computes it: with no overlap, the active area less any extra component.
    auto textArea = button.getActiveArea();
    auto const orientation = button.getTabbedButtonBar().getOrientation();
    auto const vertical = orientation == TabbedButtonBar::TabsAtLeft || orientation == TabbedButtonBar::TabsAtRight;
    if (auto* extra = button.getExtraComponent())
    {
        // The caption keeps the side facing away from the extra component. On a horizontal tab 115
        // wide with the component at 95 to 115, its centre lies right of the tab's, so the text
        // area ends at 95. Vertical tabs do the same from top to bottom.
        auto const extraArea = getTabButtonExtraComponentBounds (button, textArea, *extra);
        if (vertical)
        {
            if (extraArea.getCentreY() > textArea.getCentreY())
                textArea.setBottom (jmin (textArea.getBottom(), extraArea.getY()));
            else
                textArea.setTop (jmax (textArea.getY(), extraArea.getBottom()));
        }
        else
        {
            if (extraArea.getCentreX() > textArea.getCentreX())
                textArea.setRight (jmin (textArea.getRight(), extraArea.getX()));
            else
                textArea.setLeft (jmax (textArea.getX(), extraArea.getRight()));
        }
    }

    // Length runs along the bar and depth across it. A side tab 30 wide and 115 high is therefore
    // laid out as 115 by 30, since the rotation comes later.
    auto length = (float)textArea.getWidth();
    auto depth = (float)textArea.getHeight();
    if (vertical)
        std::swap (length, depth);

    auto const colour = button.isEnabled() ? Colours::white : Colours::white.darker (0.4f);
    TextLayout layout;
    LookAndFeel_V3::createTabTextLayout (button, length, depth, colour, layout);

    AffineTransform transform;
    // Each rotation turns about the origin, so it must come before the translation. On the left
    // the text starts at the bottom corner and reads upwards; on the right it starts at the top
    // right corner and reads downwards.
    switch (orientation)
    {
    case TabbedButtonBar::TabsAtTop:
    case TabbedButtonBar::TabsAtBottom:
        transform = AffineTransform::translation ((float)textArea.getX(), (float)textArea.getY());
        break;
    case TabbedButtonBar::TabsAtLeft:
        transform = AffineTransform::rotation (-MathConstants<float>::halfPi)
                        .translated ((float)textArea.getX(), (float)textArea.getBottom());
        break;
    case TabbedButtonBar::TabsAtRight:
        transform = AffineTransform::rotation (MathConstants<float>::halfPi)
                        .translated ((float)textArea.getRight(), (float)textArea.getY());
        break;
    default:
        jassertfalse;
        break;
    }

    // The transform stays on g after this call, so anything drawn later in this method would be
    // shifted or turned with the caption.
    g.addTransform (transform);
    layout.draw (g, Rectangle<float> (length, depth));
}

// No component is passed in, so the colour comes from the theme itself and a single bar cannot
// override it. The bar fills its whole area, so size and direction are not needed.
void OrvnAirLookAndFeel::drawStretchableLayoutResizerBar (
    Graphics& g, int, int, bool, bool isMouseOver, bool isMouseDragging)
{
    auto colour = findColour (TextButton::buttonOnColourId);
    if (isMouseOver || isMouseDragging)
        colour = colour.brighter (0.4f);
    g.fillAll (colour);
}

// Fills the lower right half of the square, the half that touches the window's corner. The colour
// is fixed and does not follow the accent; hovering brightens it and dragging adds nothing.
void OrvnAirLookAndFeel::drawCornerResizer (Graphics& g, int w, int h, bool isMouseOver, bool)
{
    Path triangle;
    triangle.addTriangle ((float)w, 0.0f, 0.0f, (float)h, (float)w, (float)h);
    auto const colour = Colour (0xff53566a);
    g.setColour (isMouseOver ? colour.brighter (0.5f) : colour);
    g.fillPath (triangle);
}
