// The theme's labels, combo boxes, sliders, alerts, tooltips, file rows, table headers and pop-ups.
#include "orvn_ui/OrvnAirDrawingRules.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"

using namespace juce;
using namespace orvn_air;

namespace
{
// Up and down arrows of a combo box, in a space of about 10..31 across and 5..42 down: the
// down arrow, and the same turned by half a turn about (20.5, 23.5).
Path comboBoxArrow()
{
    Path down;
    down.startNewSubPath (18.392f, 39.842f);
    down.lineTo (11.395f, 28.842f);
    down.cubicTo (10.336f, 27.178f, 11.531f, 25.0f, 13.503f, 25.0f);
    down.lineTo (27.497f, 25.0f);
    down.cubicTo (29.469f, 25.0f, 30.664f, 27.178f, 29.605f, 28.842f);
    down.lineTo (22.608f, 39.842f);
    down.cubicTo (21.626f, 41.386f, 19.374f, 41.386f, 18.392f, 39.842f);
    down.closeSubPath();
    Path path (down);
    // The transform sends x to 41 - x and y to 47 - y. The down arrow's flat edge at y = 25 lands
    // on y = 22, which leaves a gap of 3 between the two arrows.
    path.addPath (down, AffineTransform (-1.0f, 0.0f, 41.0f, 0.0f, -1.0f, 47.0f));
    return path;
}

// (4, 4, w - 8, h - 8), a side below 9 giving 0.
Rectangle<int> insetByFour (int width, int height)
{
    auto const w = width - 8;
    auto const h = height - 8;
    return {4, 4, w < 9 ? 0 : w, h < 9 ? 0 : h};
}

// A bar has its value text lying over the track instead of beside it. drawLinearSlider and
// createSliderTextBox both branch on this test and must agree, since the text box is made
// transparent exactly where the bar is painted underneath.
bool isBarStyle (Slider::SliderStyle style)
{
    return style == Slider::LinearBar || style == Slider::LinearBarVertical;
}

// The text a file name box shows: an absolute path as its file's name, "* " in front when the
// file is not an existing folder; any other text as it stands.
String fileNameBoxText (String const& text)
{
    // JUCE's File expects an absolute path, so other text must be returned before one is built.
    // "/sets/evening.abc" becomes "* evening", and an existing folder "/sets" becomes "sets".
    if (!File::isAbsolutePath (text))
        return text;
    File const file (text);
    auto name = file.getFileNameWithoutExtension();
    // A root folder has an empty name and stays empty, without a star. The folder test looks at
    // the disk when the label is painted, so the star reflects the state at that moment.
    if (name.isNotEmpty() && !file.isDirectory())
        name = "* " + name;
    return name;
}
} // namespace

TextLayout layoutTooltipText (String const& text, Colour colour)
{
    AttributedString string;
    string.setJustification (Justification::centred);
    string.append (text, Font (22.0f), colour);

    TextLayout layout;
    // Text longer than 500 pixels wraps, and balancing evens out the lines so that the last one is
    // not left with a single word.
    layout.createLayoutWithBalancedLineLengths (string, 500.0f);
    return layout;
}

// Deliberately empty: it replaces the base class's beep, so alerts open silently.
void OrvnAirLookAndFeel::playAlertSound() {}

int OrvnAirLookAndFeel::getAlertWindowButtonHeight()
{
    return 50;
}

Font OrvnAirLookAndFeel::getAlertWindowTitleFont()
{
    return Font (44.0f);
}

Font OrvnAirLookAndFeel::getAlertWindowMessageFont()
{
    return Font (22.0f);
}

Font OrvnAirLookAndFeel::getAlertWindowFont()
{
    return Font (22.0f);
}

// Widens narrow buttons only: a button that needs 120 gets 200, one that needs 260 keeps 260.
Array<int> OrvnAirLookAndFeel::getWidthsForTextButtons (AlertWindow& window, Array<TextButton*> const& buttons)
{
    auto widths = LookAndFeel_V2::getWidthsForTextButtons (window, buttons);
    for (auto& width : widths)
        width = jmax (width, 200);
    return widths;
}

AlertWindow* OrvnAirLookAndFeel::createAlertWindow (String const& title,
                                                    String const& message,
                                                    String const& button1,
                                                    String const& button2,
                                                    String const& button3,
                                                    MessageBoxIconType iconType,
                                                    int numButtons,
                                                    Component* associatedComponent)
{
    // Calling the LookAndFeel_V2 version directly skips V4's override, which enlarges the window
    // as well; the sizes below would otherwise be added on top of that.
    auto* window = LookAndFeel_V2::createAlertWindow (
        title, message, button1, button2, button3, iconType, numButtons, associatedComponent);

    // Kept from before the resize, because the button positions below are worked out from the old
    // height. Half of the added size goes to each side, so the centre stays put: 400 by 200 at
    // (300, 300) becomes 450 by 300 at (275, 250).
    auto const old = window->getBounds();
    window->setBounds (old.getX() - 25, old.getY() - 50, old.getWidth() + 50, old.getHeight() + 100);

    // The buttons keep a 50-pixel margin to the new bottom edge.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<TextButton*> (child))
            button->setTopLeftPosition (button->getX() + 25, old.getHeight() + 50 - button->getHeight());

    return window;
}

// Ignores the text area JUCE passes in, as that was computed before createAlertWindow enlarged the
// window. No icon is drawn. In a window 300 high the text takes 50 to 150 and buttons 50 high
// start at 200, which leaves 50 pixels between them.
void OrvnAirLookAndFeel::drawAlertBox (Graphics& g, AlertWindow& window, Rectangle<int> const&, TextLayout& textLayout)
{
    g.fillAll (window.findColour (AlertWindow::backgroundColourId));
    g.setColour (window.findColour (AlertWindow::textColourId));
    textLayout.draw (
        g,
        Rectangle<int> (50, 50, window.getWidth() - 100, window.getHeight() - getAlertWindowButtonHeight() - 150)
            .toFloat());
}

void OrvnAirLookAndFeel::drawFileBrowserRow (Graphics& g,
                                             int width,
                                             int height,
                                             File const& file,
                                             String const& filename,
                                             Image* icon,
                                             String const& fileSizeDescription,
                                             String const& fileTimeDescription,
                                             bool isDirectory,
                                             bool isItemSelected,
                                             int itemIndex,
                                             DirectoryContentsDisplayComponent& listComponent)
{
    // The dot must not be the first character, so a file called just ".orvnplaylist" has no name
    // to show and is drawn as an ordinary row. Upper-casing makes the test ignore case.
    auto const dot = filename.lastIndexOfChar ('.');
    auto const isPlaylist = dot > 0 && filename.substring (dot).toUpperCase() == ".ORVNPLAYLIST";
    if (!isPlaylist)
    {
        LookAndFeel_V2::drawFileBrowserRow (g,
                                            width,
                                            height,
                                            file,
                                            filename,
                                            icon,
                                            fileSizeDescription,
                                            fileTimeDescription,
                                            isDirectory,
                                            isItemSelected,
                                            itemIndex,
                                            listComponent);
        return;
    }

    // The selection colour is the theme's accent, read from the look and feel and not from the
    // list, so a colour set on the list does not change it.
    if (isItemSelected)
        g.fillAll (findColour (TextButton::buttonOnColourId));
    g.setColour (Colours::white);
    g.setFont (Font (22.0f));
    // Shows only the name before the dot, so "Evening.orvnplaylist" reads "Evening". Icon, size
    // and date are left out, and the text starts 50 pixels in.
    g.drawFittedText (filename.substring (0, dot), 50, 0, width - 50, height, Justification::centredLeft, 1, 0.2f);
}

Font OrvnAirLookAndFeel::getPopupMenuFont()
{
    return Font (22.0f);
}

void OrvnAirLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool, int, int, int, int, ComboBox& box)
{
    // Every click lands on the box, whatever child is under the mouse.
    setHandCursor (box);
    // Repeated on each paint, so a child added or replaced since the last one is covered too.
    for (auto* child : box.getChildren())
    {
        setHandCursor (*child);
        child->setInterceptsMouseClicks (false, false);
    }

    // The three adjustments add up: a box that is both hovered and pressed is brightened first and
    // then darkened. Passing true counts the mouse over a child as over the box.
    auto const disabled = !box.isEnabled();
    auto background = box.findColour (ComboBox::backgroundColourId);
    if (disabled)
        background = background.withMultipliedAlpha (0.5f);
    if (box.isMouseOver (true))
        background = background.brighter (0.3f);
    if (box.isMouseButtonDown (true))
        background = background.darker (0.3f);

    Rectangle<int> const bounds (0, 0, box.getWidth(), box.getHeight());
    g.setColour (background);
    g.fillRect (bounds);
    g.setColour (box.findColour (ComboBox::outlineColourId));
    g.drawRect (bounds.toFloat(), 2.0f);

    // A box 200 by 40 gets its arrows in (175, 10, 15, 20), 5 pixels clear of the label that
    // positionComboBoxText ends at width - 30. Below a width of 30 there is no space for a label,
    // and the arrows use the whole box less its margin.
    auto const arrowArea = width >= 30 ? Rectangle<int> (width - 25, height / 4, 15, height / 2)
                                       : insetByFour (box.getWidth(), box.getHeight());
    // Built once and shared by all combo boxes. It is never altered; each paint scales it through
    // the transform.
    static Path const arrow = comboBoxArrow();
    // withAlpha replaces the arrow colour's own alpha: 20 percent when disabled, 90 percent
    // otherwise.
    g.setColour (box.findColour (ComboBox::arrowColourId).withAlpha (disabled ? (uint8)0x33 : (uint8)0xe6));
    g.fillPath (arrow, arrow.getTransformToScaleToFit (arrowArea.toFloat(), true));
}

Font OrvnAirLookAndFeel::getComboBoxFont (ComboBox& box)
{
    // A box 20 high gives 17; from 26 upwards the result is 22.
    return Font (jmin (22.0f, 0.85f * (float)box.getHeight()));
}

void OrvnAirLookAndFeel::positionComboBoxText (ComboBox& box, Label& label)
{
    label.setBounds (0, 0, box.getWidth() - 30, box.getHeight());
    label.setFont (getComboBoxFont (box));
    // Integer arithmetic, rounding down: a box 50 high gets 18 above and below, one 30 high gets
    // 10. The 14 pixels left of 50 are less than the font's height, so drawLabel settles on one
    // line.
    auto const vertical = box.getHeight() * 18 / 50;
    label.setBorderSize ({vertical, 10, vertical, 10});
}

// Paints background, text and outline in that order. While the label is being edited, its editor
// shows the text, so only background and outline are drawn here.
void OrvnAirLookAndFeel::drawLabel (Graphics& g, Label& label)
{
    // Also the outline's colour while a disabled label is being edited.
    g.setColour (label.findColour (Label::backgroundColourId));
    g.fillAll();

    if (!label.isBeingEdited())
    {
        auto const alpha = label.isEnabled() ? 1.0f : 0.5f;
        auto const font = getLabelFont (label);
        g.setColour (label.findColour (Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        auto* parent = label.getParentComponent();
        auto const inComboBox = dynamic_cast<ComboBox*> (parent) != nullptr;
        auto const border = getLabelBorderSize (label);
        auto area = label.getLocalBounds();
        // A label whose edge can be seen or edited keeps its full border. One attached to another
        // component drops just the left border, so its text begins at the label's edge. A plain
        // label uses its whole bounds.
        if (inComboBox || !label.findColour (Label::outlineColourId).isTransparent() || label.isEditable())
            area = border.subtractedFrom (area);
        else if (label.getAttachedComponent() != nullptr)
            area = {0,
                    border.getTop(),
                    label.getWidth() - border.getRight(),
                    label.getHeight() - border.getTop() - border.getBottom()};

        auto text = label.getText();
        // parent may be null for a label with no parent, but inComboBox is then false and the
        // second half is not evaluated. The order of the two tests matters.
        if (inComboBox && dynamic_cast<FilenameComponent*> (parent->getParentComponent()) != nullptr)
            text = fileNameBoxText (text);

        // As many lines as fit whole, and at least one: an area 60 high with a 27 high font gives
        // two.
        g.drawFittedText (text,
                          area,
                          label.getJustificationType(),
                          jmax (1, (int)((float)area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (Label::outlineColourId));
    }

    // Uses whichever colour the branches above left set, so a setColour added in between would
    // change the outline.
    g.drawRect (label.getLocalBounds().toFloat(), 2.0f);
}

Font OrvnAirLookAndFeel::getLabelFont (Label& label)
{
    auto const font = label.getFont();
    // A label set to 22 is drawn at 27. The label's own font is not modified, so the factor is not
    // applied again at the next paint.
    return font.withHeight (font.getHeight() * 27.0f / 22.0f);
}

BorderSize<int> OrvnAirLookAndFeel::getLabelBorderSize (Label& label)
{
    // The border's order is top, left, bottom, right: the 11 pixels lie at the bottom and lift
    // vertically centred text by about half that.
    if (dynamic_cast<ComboBox*> (label.getAttachedComponent()) != nullptr)
        return {0, 0, 11, 0};
    return label.getBorderSize();
}

void OrvnAirLookAndFeel::drawLinearSlider (Graphics& g,
                                           int x,
                                           int y,
                                           int width,
                                           int height,
                                           float sliderPos,
                                           float minSliderPos,
                                           float maxSliderPos,
                                           Slider::SliderStyle style,
                                           Slider& slider)
{
    if (!isBarStyle (style))
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The whole slider is painted in a half-strength track colour and the filled part at full
    // strength over it. The position and area arguments are not used for bars; the fill comes from
    // the slider's value and full size.
    auto const track = slider.findColour (Slider::trackColourId);
    g.setColour (track.withMultipliedAlpha (0.5f));
    g.fillRect (slider.getLocalBounds());

    // Goes through the slider's own mapping, so a skewed range fills the bar to match its scale.
    // On a bar 200 wide, a proportion of 0.256 fills 51 pixels.
    auto const proportion = slider.valueToProportionOfLength (slider.getValue());
    auto const sliderWidth = slider.getWidth();
    auto const sliderHeight = slider.getHeight();
    g.setColour (track);
    if (style == Slider::LinearBar)
    {
        auto const filled = jmin (sliderWidth, (int)(proportion * sliderWidth));
        g.fillRect (0, 0, filled, sliderHeight);
    }
    else
    {
        auto const filled = jmin (sliderHeight, (int)(proportion * sliderHeight));
        // Vertical bars grow upwards: 30 filled pixels out of 100 cover 70 to 100.
        g.fillRect (0, sliderHeight - filled, sliderWidth, filled);
    }
}

Label* OrvnAirLookAndFeel::createSliderTextBox (Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);

    auto const& properties = slider.getProperties();
    // Without the property, the typeface of the label the base class made is kept. The height
    // defaults to 22, which drawLabel then shows as 27.
    auto const name = properties.getWithDefault ("fontName", label->getFont().getTypefaceName()).toString();
    auto const height = (float)static_cast<double> (properties.getWithDefault ("fontHeight", 22.0));
    label->setFont (Font (name, height, Font::plain));

    auto const style = slider.getSliderStyle();
    if (!isBarStyle (style))
    {
        // findColour does not look at a component's parent by default, so colours set on the
        // slider would not reach its label; they are copied over one by one.
        label->setColour (Label::outlineWhenEditingColourId, slider.findColour (Label::outlineWhenEditingColourId));
        label->setColour (Label::outlineColourId, slider.findColour (TextButton::buttonOnColourId));
        for (auto id :
             {TextEditor::highlightColourId, TextEditor::highlightedTextColourId, TextEditor::outlineColourId})
            label->setColour (id, slider.findColour (id));
        return label;
    }

    // On a bar the label lies over the track, so its outline and the editor's background have to
    // let the track show through.
    label->setColour (Label::outlineColourId, Colours::transparentBlack);
    label->setColour (Label::outlineWhenEditingColourId, Colours::transparentBlack);
    label->setColour (TextEditor::backgroundColourId, Colours::transparentBlack);

    // While a value is typed, the editor is a strip across the middle of the bar.
    label->onEditorShow = [label, style]
    {
        auto const w = label->getWidth();
        auto const h = label->getHeight();
        if (style == Slider::LinearBar)
        {
            // On a bar 300 by 40 the editor becomes 100 by 25 at (100, 7). A bar narrower than 100
            // uses its full width.
            auto const m = jmin (w, 100);
            label->setBounds ((w - m) / 2, (h - 25) / 2, m, 25);
        }
        else
        {
            label->setBounds (0, (h - 25) / 2, w, 25);
        }
    };
    // Undoes the strip so that the value is centred on the whole bar again. The slider's size is
    // read at this moment, so a resize during editing is taken into account. Both lambdas are
    // stored in the label, which belongs to the slider they refer to.
    label->onEditorHide = [label, &slider] { label->setBounds (0, 0, slider.getWidth(), slider.getHeight()); };
    return label;
}

Rectangle<int>
OrvnAirLookAndFeel::getTooltipBounds (String const& tipText, Point<int> screenPos, Rectangle<int> parentArea)
{
    // The colour has no influence on the size, so any will do here. The extra 50 and 30 become
    // margins of 25 at the sides and 15 above and below once drawTooltip centres the text.
    auto const layout = layoutTooltipText (tipText, Colours::black);
    auto const w = (int)(layout.getWidth() + 50.0f);
    auto const h = (int)(layout.getHeight() + 30.0f);

    // Beside the mouse, on the side away from the middle of the screen.
    auto const x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    // With the mouse at x = 1500 on a screen 1920 wide, a tip 200 wide covers 1288 to 1488; in the
    // left half it would start 24 right of the mouse. The last step moves a tip that still sticks
    // out back inside the area.
    auto const y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;
    return Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void OrvnAirLookAndFeel::drawTooltip (Graphics& g, String const& text, int width, int height)
{
    Rectangle<int> const bounds (width, height);
    // The background is fixed; only the text colour is looked up in the palette.
    g.setColour (Colour (0xff363636));
    g.fillRect (bounds);
    layoutTooltipText (text, findColour (TooltipWindow::textColourId)).draw (g, bounds.toFloat());
}

void OrvnAirLookAndFeel::drawTableHeaderColumn (Graphics& g,
                                                TableHeaderComponent& header,
                                                String const& columnName,
                                                int,
                                                int width,
                                                int height,
                                                bool isMouseOver,
                                                bool isMouseDown,
                                                int columnFlags)
{
    auto const highlight = header.findColour (TableHeaderComponent::highlightColourId);
    if (isMouseDown)
        g.fillAll (highlight);
    else if (isMouseOver)
        g.fillAll (highlight.withMultipliedAlpha (0.625f));

    auto const textColour = header.findColour (TableHeaderComponent::textColourId);
    g.setColour (textColour);

    auto const tw = jmax (width, 8) - 8;
    auto const th = jmax (height, 8) - 8;
    Rectangle<int> area (4, 4, tw, th);

    auto const forwards = (columnFlags & TableHeaderComponent::sortedForwards) != 0;
    auto const backwards = (columnFlags & TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards)
    {
        Path arrow;
        // Only the tip's direction differs: y grows downwards, so -0.8 points up for a forwards
        // sort and 0.8 points down for a backwards one.
        arrow.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        // In a header 100 by 30 this is 15: the arrow is fitted into 83 to 94 and the text area is
        // cut to end at 81, so the two do not meet.
        auto const a = jmin (height / 2, tw);
        Rectangle<float> const arrowArea (
            (float)(jmax (width, 8) - a - 2), 6.0f, (float)jmax (0, a - 4), (float)jmax (0, height - 12));
        g.fillPath (arrow, arrow.getTransformToScaleToFit (arrowArea, true));
        area.removeFromRight (a);
    }

    auto const& properties = header.getProperties();
    // Fills the height left by the margins. For a header below 9 pixels that would be 0, so a tiny
    // positive size is used instead.
    auto fontHeight = height < 9 ? 0.1f : (float)th;
    if (auto const* size = properties.getVarPointer ("fontSize"))
    {
        // The property has to be stored as a double: an int would trip this assertion in a debug
        // build. The justification below, in turn, has to be an int holding Justification flags.
        jassert (size->isDouble());
        fontHeight = (float)static_cast<double> (*size);
    }
    auto justification = 9;
    if (auto const* flags = properties.getVarPointer ("justification"))
    {
        jassert (flags->isInt());
        justification = static_cast<int> (*flags);
    }

    g.setFont (Font (fontHeight));
    g.drawFittedText (columnName, area, Justification (justification), 2, 0.75f);
}

void OrvnAirLookAndFeel::drawPropertyComponentLabel (Graphics& g, int, int height, PropertyComponent& component)
{
    auto colour = component.findColour (PropertyComponent::labelTextColourId);
    if (!component.isEnabled())
        colour = colour.withMultipliedAlpha (0.6f);
    g.setColour (colour);
    // Follows the row's height up to 50: a row 40 high gives 26, and no row gives more than 32.5.
    g.setFont (Font ((float)jmin (height, 50) * 0.65f));

    auto const content = getPropertyComponentContentPosition (component);
    g.drawFittedText (component.getName(),
                      jmin (10, component.getWidth() / 10),
                      content.getY(),
                      content.getX() - 5,
                      content.getHeight(),
                      Justification::topLeft,
                      2);
}

void OrvnAirLookAndFeel::drawCallOutBoxBackground (CallOutBox& box, Graphics& g, Path const& path, Image& cachedImage)
{
    // Blurring a shadow is costly, so it is drawn once into the box's cached image. JUCE empties
    // that image when the box's outline changes, which brings the code back in here.
    if (cachedImage.isNull())
    {
        cachedImage = Image (Image::ARGB, box.getWidth(), box.getHeight(), true);
        // This Graphics ends with the block, so drawing into the image is finished before
        // drawImageAt reads it.
        Graphics shadowGraphics (cachedImage);
        DropShadow (Colours::black.withAlpha ((uint8)0xb2), 8, {0, 2}).drawForPath (shadowGraphics, path);
    }

    // An image is drawn with the opacity of the current colour, so an opaque one must be set
    // first; that it is black makes no difference.
    g.setColour (Colours::black);
    g.drawImageAt (cachedImage, 0, 0);
    g.setColour (Colour (0xff363636));
    g.fillPath (path);
}

// JUCE builds the outline passed to drawCallOutBoxBackground with this radius, so box and shadow
// both get square corners.
float OrvnAirLookAndFeel::getCallOutBoxCornerSize (CallOutBox const&)
{
    return 0.0f;
}
