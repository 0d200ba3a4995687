/*
 * Pins down how the look and feel lays out and paints tooltips, combo boxes, alerts, sliders, file
 * rows, table headers and labels. Most tests render into an image, through a component snapshot or
 * a direct call to a drawing method, and then check single pixels or the bounds of what was drawn.
 * Where only a difference from stock JUCE matters, the same call is made on LookAndFeel_V2 and the
 * two results are compared.
 */
#include <gtest/gtest.h>

#include "common/Log_capture.h"
#include "ui/Ui_fixture.h"

using namespace juce;

namespace
{
class Text_and_dialogs : public Themed_test
{
protected:
    // Each call starts from a fresh image, so whatever the pixel checks find was put there by this
    // paint function.
    static Image draw (int width, int height, std::function<void (Graphics&)> const& paint)
    {
        auto image = blankImage (width, height);
        Graphics g (image);
        paint (g);
        return image;
    }
};

TEST_F (Text_and_dialogs, a_tooltip_opens_beside_the_mouse_away_from_the_middle_and_stays_inside)
{
    auto const layout = layoutTooltipText ("Master gain of every output", Colours::black);
    // The box is the laid-out text plus 50 across and 30 down; the cast drops the fraction after
    // the sum, which matters for the exact comparisons below.
    auto const w = (int)(layout.getWidth() + 50.0f);
    auto const h = (int)(layout.getHeight() + 30.0f);
    Rectangle<int> const parent (0, 0, 1000, 800);

    // The mouse is left of and above the middle, so the tip opens right and down: 100 + 24 = 124
    // and 100 + 6 = 106.
    EXPECT_EQ (lookAndFeel.getTooltipBounds ("Master gain of every output", {100, 100}, parent),
               Rectangle<int> (124, 106, w, h));
    // Past the middle both ways the tip opens left and up, with its right edge at 900 - 12 = 888
    // and its bottom at 700 - 6 = 694.
    EXPECT_EQ (lookAndFeel.getTooltipBounds ("Master gain of every output", {900, 700}, parent),
               Rectangle<int> (900 - w - 12, 700 - h - 6, w, h));

    // One pixel from the right edge and two from the top; only staying inside the parent is
    // required here, not an exact place.
    auto const corner = lookAndFeel.getTooltipBounds ("Master gain of every output", {999, 2}, parent);
    EXPECT_TRUE (parent.contains (corner)) << corner.toString();

    // Long tips wrap to balanced lines no wider than 500.
    auto const longTip = layoutTooltipText (String::repeatedString ("gain ", 60), Colours::black);
    EXPECT_LE (longTip.getWidth(), 500.0f);
    EXPECT_GT (longTip.getNumLines(), 1);
}

TEST_F (Text_and_dialogs, a_combo_box_puts_its_arrow_right_and_its_text_left)
{
    ComboBox box;
    box.setSize (200, 50);
    // With a clear background and no text, the arrow is all the snapshot can contain.
    box.setColour (ComboBox::backgroundColourId, Colours::transparentBlack);
    auto const arrow = box.createComponentSnapshot (box.getLocalBounds(), false);
    auto const drawn = boundsOfPixels (arrow, isDrawn);
    EXPECT_FALSE (drawn.isEmpty());
    // The arrow's area runs from x 175 to 190, ten pixels short of the box's right edge, and is
    // centred in the height of 50.
    EXPECT_TRUE (Rectangle<int> (175, 12, 15, 25).contains (drawn)) << drawn.toString();
    EXPECT_EQ (box.getMouseCursor(), MouseCursor (MouseCursor::PointingHandCursor));

    Label* text = nullptr;
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<Label*> (child))
            text = label;
    ASSERT_NE (text, nullptr);
    // The text stops at 170, five pixels before the arrow's area, so a long entry can't run under
    // the arrow.
    EXPECT_EQ (text->getBounds(), Rectangle<int> (0, 0, 170, 50));
    EXPECT_EQ (text->getBorderSize(), BorderSize<int> (18, 10, 18, 10));
    // Both start as true so that a false can only come from the call below. The label has to let
    // clicks through, or pressing the text would not reach the box.
    bool clicksOnLabel = true, clicksOnChildren = true;
    text->getInterceptsMouseClicks (clicksOnLabel, clicksOnChildren);
    EXPECT_FALSE (clicksOnLabel);
    EXPECT_FALSE (clicksOnChildren);

    // Too narrow for the normal layout: the arrow may now use everything but a margin of four
    // pixels, 28 - 2 * 4 = 20 across and 50 - 2 * 4 = 42 down.
    box.setSize (28, 50);
    auto const narrow = boundsOfPixels (box.createComponentSnapshot (box.getLocalBounds(), false), isDrawn);
    EXPECT_TRUE (Rectangle<int> (4, 4, 20, 42).contains (narrow)) << narrow.toString();
}

TEST_F (Text_and_dialogs, a_disabled_combo_box_fades_arrow_and_background)
{
    ComboBox box;
    box.setSize (200, 50);
    // Takes the strongest alpha in the arrow's area, because smoothed edge pixels are fainter than
    // the arrow's real opacity.
    auto maxArrowAlpha = [&]
    {
        auto const image = box.createComponentSnapshot (box.getLocalBounds(), false);
        uint8 alpha = 0;
        for (int y = 12; y < 37; ++y)
            for (int x = 175; x < 190; ++x)
                alpha = std::max (alpha, image.getPixelAt (x, y).getAlpha());
        return alpha;
    };
    // This pixel lies above the text's 18 pixel border and left of the arrow, so it shows the
    // background alone.
    auto const background = [&]
    { return box.createComponentSnapshot (box.getLocalBounds(), false).getPixelAt (100, 5); };

    EXPECT_TRUE (sameColour (background(), 0xff4c7aa8));
    box.setEnabled (false);
    // Same colour with its alpha halved, from 0xff to 0x80.
    EXPECT_TRUE (sameColour (background(), 0x804c7aa8));

    // The background has to go before the arrow is measured, since its own alpha would otherwise
    // count in the maximum.
    box.setColour (ComboBox::backgroundColourId, Colours::transparentBlack);
    // 0x33 is 51 of 255, an opacity of 20 percent; enabled, 0xe6 is 230 of 255, about 90 percent.
    EXPECT_EQ (maxArrowAlpha(), 0x33);
    box.setEnabled (true);
    EXPECT_EQ (maxArrowAlpha(), 0xe6);
}

TEST_F (Text_and_dialogs, an_alert_with_one_short_button_is_enlarged_around_a_wide_button)
{
    // Builds the same alert twice. The qualified call bypasses the override and gives the stock
    // window, whose size depends on fonts and so can't be written down as fixed numbers.
    auto const make = [&] (bool own)
    {
        return std::unique_ptr<AlertWindow> (
            own ? lookAndFeel.createAlertWindow (
                      "Quit", "Playback is running.", "OK", {}, {}, MessageBoxIconType::WarningIcon, 1, nullptr)
                : lookAndFeel.LookAndFeel_V2::createAlertWindow (
                      "Quit", "Playback is running.", "OK", {}, {}, MessageBoxIconType::WarningIcon, 1, nullptr));
    };
    auto const base = make (false);
    auto const alert = make (true);

    auto const old = base->getBounds();
    // The window grows by 50 and 100 and moves back by half of each, so its centre stays put: a
    // stock 300 x 120 at (400, 300) becomes 350 x 220 at (375, 250).
    EXPECT_EQ (alert->getBounds(),
               Rectangle<int> (old.getX() - 25, old.getY() - 50, old.getWidth() + 50, old.getHeight() + 100));

    auto buttonOf = [] (AlertWindow& window) -> TextButton*
    {
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<TextButton*> (child))
                return button;
        return nullptr;
    };
    auto* const moved = buttonOf (*alert);
    auto* const original = buttonOf (*base);
    ASSERT_NE (moved, nullptr);
    ASSERT_NE (original, nullptr);
    EXPECT_EQ (moved->getWidth(), 200);
    EXPECT_EQ (moved->getHeight(), 50);
    // The window moved 25 to the left and the button 25 to the right inside it, so its left edge
    // keeps its place on the screen.
    EXPECT_EQ (moved->getX(), original->getX() + 25);
    // Starting at the old height and 50 high, the button leaves 50 of the added 100 pixels free
    // below it.
    EXPECT_EQ (moved->getY(), old.getHeight());
}

TEST_F (Text_and_dialogs, bar_sliders_fill_in_proportion_to_their_value)
{
    Slider bar (Slider::LinearBar, Slider::TextBoxBelow);
    bar.setRange (0.0, 1.0);
    bar.setSize (200, 40);
    auto const paintBar = [&] (Slider& slider)
    {
        return draw (slider.getWidth(),
                     slider.getHeight(),
                     [&] (Graphics& g)
                     {
                         // The three slider positions are passed as zero, so the fill can't come
                         // from them and has to be worked out from the slider's own value.
                         lookAndFeel.drawLinearSlider (
                             g, 0, 0, slider.getWidth(), slider.getHeight(), 0, 0, 0, slider.getSliderStyle(), slider);
                     });
    };

    bar.setValue (0.0);
    auto const empty = paintBar (bar);
    // Two opposite corners stand for the whole bar: at 0 both show the half-transparent track, at
    // 1 both the opaque fill.
    EXPECT_TRUE (samePixel (empty, 0, 0, 0x804c7aa8));
    EXPECT_TRUE (samePixel (empty, 199, 39, 0x804c7aa8));

    bar.setValue (1.0);
    auto const full = paintBar (bar);
    EXPECT_TRUE (samePixel (full, 0, 0, 0xff4c7aa8));
    EXPECT_TRUE (samePixel (full, 199, 39, 0xff4c7aa8));

    Slider vertical (Slider::LinearBarVertical, Slider::TextBoxBelow);
    vertical.setRange (0.0, 1.0);
    vertical.setSize (40, 200);
    // A quarter of 200 is 50 pixels, filled from the bottom up, so the edge is at y 150. The
    // checks at 151 and 148 sit on either side of it and leave room for a soft edge.
    vertical.setValue (0.25);
    auto const quarter = paintBar (vertical);
    EXPECT_TRUE (samePixel (quarter, 20, 151, 0xff4c7aa8));
    EXPECT_TRUE (samePixel (quarter, 20, 148, 0x804c7aa8));
}

TEST_F (Text_and_dialogs, typing_into_a_bar_slider_shows_a_strip_twenty_five_high)
{
    // The strip is centred and rounded down: (60 - 25) / 2 gives 17 and (300 - 25) / 2 gives 137.
    // A bar 300 wide gets a strip of 100 starting at (300 - 100) / 2 = 100, while the bars 80 and
    // 60 wide use their full width.
    struct
    {
        Slider::SliderStyle style;
        int width, height;
        Rectangle<int> strip;
    } const cases[] = {
        {Slider::LinearBar, 300, 60, {100, 17, 100, 25}},
        {Slider::LinearBar, 80, 60, {0, 17, 80, 25}},
        {Slider::LinearBarVertical, 60, 300, {0, 137, 60, 25}},
    };
    for (auto const& shape : cases)
    {
        Slider slider (shape.style, Slider::TextBoxBelow);
        slider.setRange (0.0, 10.0);
        slider.setSize (shape.width, shape.height);
        Label* box = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->findColour (Label::outlineColourId), Colours::transparentBlack);

        // Opening the editor shrinks the label to the strip; closing it, with the typed text
        // discarded, must give the label the whole bar again.
        slider.showTextBox();
        EXPECT_EQ (box->getBounds(), shape.strip) << shape.width;
        slider.hideTextBox (true);
        EXPECT_EQ (box->getBounds(), slider.getLocalBounds()) << shape.width;
    }
}

TEST_F (Text_and_dialogs, a_slider_text_box_takes_its_font_from_the_slider)
{
    Slider cell (Slider::LinearHorizontal, Slider::TextBoxLeft);
    cell.getProperties().set ("fontName", Font::getDefaultMonospacedFontName());
    cell.getProperties().set ("fontHeight", 18.0);
    cell.setColour (TextButton::buttonOnColourId, Colour (0xff2bc27c));
    // The constructor already made a text box, before the properties and colour were set. This
    // call makes the slider build a new one that can pick them up, which is why the label is
    // looked up only afterwards.
    cell.lookAndFeelChanged();

    Label* box = nullptr;
    for (auto* child : cell.getChildren())
        if (auto* label = dynamic_cast<Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getFont().getTypefaceName(), Font::getDefaultMonospacedFontName());
    EXPECT_EQ (box->getFont().getHeight(), 18.0f);
    EXPECT_EQ (box->findColour (Label::outlineColourId), Colour (0xff2bc27c));
}

TEST_F (Text_and_dialogs, playlist_files_show_their_name_only_other_rows_as_before)
{
    // The thread is not started and the list gets no folder; they exist because drawing a row
    // requires a FileListComponent.
    TimeSliceThread thread ("file list");
    DirectoryContentsList list (nullptr, thread);
    FileListComponent files (list);
    auto row = [&] (String const& name, bool selected, bool base)
    {
        return draw (400,
                     40,
                     [&] (Graphics& g)
                     {
                         // Only the path matters for these rows, so no such file is created.
                         File const file ("/tmp/" + name);
                         if (base)
                             lookAndFeel.LookAndFeel_V2::drawFileBrowserRow (
                                 g, 400, 40, file, name, nullptr, "1 KB", "today", false, selected, 0, files);
                         else
                             lookAndFeel.drawFileBrowserRow (
                                 g, 400, 40, file, name, nullptr, "1 KB", "today", false, selected, 0, files);
                     });
    };
    // Counts bright pixels with little colour as text. The selection blue 0xff4c7aa8 is bright
    // enough at about 0.66, but its saturation of about 0.55 rules it out.
    auto const text = [] (Image const& image)
    { return boundsOfPixels (image, [] (Colour c) { return c.getBrightness() > 0.5f && c.getSaturation() < 0.2f; }); };

    auto const plain = text (row ("x.ORVNPlaylist", false, false));
    EXPECT_GE (plain.getX(), 50);
    // The text must end within the width of "x" at height 22 plus three pixels, which leaves no
    // room for the extension, the size or the date.
    EXPECT_LE (plain.getRight(), 50 + (int)Font (22.0f).getStringWidthFloat ("x") + 3);

    auto const selected = row ("x.ORVNPlaylist", true, false);
    EXPECT_TRUE (samePixel (selected, 5, 20, 0xff4c7aa8));

    // The extension matches in lower case too, and only the last one is dropped, so "a.b" remains.
    auto const dotted = text (row ("a.b.orvnplaylist", false, false));
    EXPECT_GE (dotted.getX(), 50);
    EXPECT_LE (dotted.getRight(), 50 + (int)Font (22.0f).getStringWidthFloat ("a.b") + 3);

    // A name that is nothing but the extension would leave an empty row, so it is drawn in the
    // stock way, as is a file of another type.
    for (auto const* name : {".ORVNPlaylist", "x.txt"})
    {
        auto const ours = row (name, true, false);
        auto const base = row (name, true, true);
        bool same = true;
        // Both loops test the flag, so the comparison stops at the first pixel that differs.
        for (int y = 0; y < 40 && same; ++y)
            for (int x = 0; x < 400 && same; ++x)
                same = ours.getPixelAt (x, y) == base.getPixelAt (x, y);
        EXPECT_TRUE (same) << name;
    }
}

TEST_F (Text_and_dialogs, a_narrow_header_column_draws_no_text_and_no_arrow)
{
    TableHeaderComponent header;
    header.setSize (400, 30);
    auto column = [&] (int width, int flags)
    {
        return draw (width,
                     30,
                     [&] (Graphics& g)
                     { lookAndFeel.drawTableHeaderColumn (g, header, "Name", 1, width, 30, false, false, flags); });
    };

    // Sorted on purpose: the column asks for an arrow as well as a text, and at 8 pixels wide
    // neither may appear.
    EXPECT_TRUE (boundsOfPixels (column (8, TableHeaderComponent::sortedForwards), isDrawn).isEmpty());
    // The same column with and without the sort flag: "Name" ends left of 150, so anything drawn
    // beyond that is the arrow.
    auto const sorted = boundsOfPixels (column (200, TableHeaderComponent::sortedForwards), isDrawn);
    auto const unsorted = boundsOfPixels (column (200, 0), isDrawn);
    EXPECT_GT (sorted.getRight(), 150) << "the arrow sits at the right";
    EXPECT_LT (unsorted.getRight(), 150);

    // The pixel near the top right corner is clear of the text, and without a sort flag there is
    // no arrow, so it shows the background alone: nothing normally, alpha 0x55, a third, under the
    // mouse.
    auto const over = column (200, 0);
    EXPECT_FALSE (isDrawn (over.getPixelAt (190, 2)));
    auto const hovered =
        draw (200,
              30,
              [&] (Graphics& g) { lookAndFeel.drawTableHeaderColumn (g, header, "Name", 1, 200, 30, true, false, 0); });
    EXPECT_EQ (hovered.getPixelAt (190, 2).getAlpha(), 0x55);
}

TEST_F (Text_and_dialogs, a_label_applies_its_left_border_only_where_it_frames_its_text)
{
    Component owner;
    owner.setBounds (300, 0, 100, 40);
    // The text's left edge must fall between fromX and toX; the three pixels allow for the blank
    // space in front of the first letter. Only the editable label is shifted by the border of 30.
    struct
    {
        char const* kind;
        bool editable, attached;
        int fromX, toX;
    } const cases[] = {
        {"plain", false, false, 0, 3},
        {"editable", true, false, 30, 33},
        {"attached", false, true, 0, 3},
    };
    for (auto const& shape : cases)
    {
        Label label ({}, "Gain");
        label.setJustificationType (Justification::centredLeft);
        // The order is top, left, bottom, right, so only the left side has a border.
        label.setBorderSize ({0, 30, 0, 0});
        label.setEditable (shape.editable);
        if (shape.attached)
            label.attachToComponent (&owner, true);
        // Has to come after attachToComponent, which places the label beside its owner and would
        // override these bounds.
        label.setBounds (0, 0, 200, 40);

        auto const text =
            boundsOfPixels (draw (200, 40, [&] (Graphics& g) { lookAndFeel.drawLabel (g, label); }), isDrawn);
        EXPECT_GE (text.getX(), shape.fromX) << shape.kind;
        EXPECT_LE (text.getX(), shape.toX) << shape.kind;
    }
}

// A file-name box shows a folder by its name, "* " in front once the folder is gone, and any text
// that is not an absolute path as it stands, without reading it as a file.
TEST_F (Text_and_dialogs, a_file_name_box_shows_folder_names_and_leaves_other_text_alone)
{
    // The random name keeps runs that share the temporary folder apart.
    auto const root = File::getSpecialLocation (File::tempDirectory).getChildFile ("orvn-ui-" + Uuid().toString());
    // The dot is deliberate: the part after it is cut like an extension, and the box shows "Show".
    auto const folder = root.getChildFile ("Show.Recordings");
    ASSERT_TRUE (folder.createDirectory());
    // Only a path beside the real folder; it is not created, which makes it the removed one.
    auto const gone = folder.getSiblingFile ("Removed take");

    struct
    {
        String text, shown;
    } const cases[] = {
        {folder.getFullPathName(), "Show"},
        {gone.getFullPathName(), "* Removed take"},
        {"notes/draft", "notes/draft"},
        {"draft.wav", "draft.wav"},
    };

    FilenameComponent chooser ("folder", {}, true, true, false, {}, {}, "Choose");
    chooser.setSize (400, 50);
    ComboBox* box = nullptr;
    // The label that shows the text is two levels down: the chooser holds a combo box, and that
    // holds the label.
    for (auto* child : chooser.getChildren())
        if (auto* combo = dynamic_cast<ComboBox*> (child))
            box = combo;
    ASSERT_NE (box, nullptr);
    Label* label = nullptr;
    for (auto* child : box->getChildren())
        if (auto* candidate = dynamic_cast<Label*> (child))
            label = candidate;
    ASSERT_NE (label, nullptr);
    // A label without a useful size would make the image comparison below pass with next to
    // nothing drawn.
    ASSERT_GT (label->getWidth(), 100);
    ASSERT_GT (label->getHeight(), 20);

    // Starts before the first text is set, so it covers each drawing in the loop.
    Juce_log_capture log;
    for (auto const& entry : cases)
    {
        box->setText (entry.text, dontSendNotification);
        // The label keeps the full text; the shorter form exists only in the drawing, so pixels
        // have to be compared.
        ASSERT_EQ (label->getText(), entry.text);
        auto const shown =
            draw (label->getWidth(), label->getHeight(), [&] (Graphics& g) { lookAndFeel.drawLabel (g, *label); });

        // A label outside any file-name box that holds the expected text outright. Everything else
        // that affects the drawing is copied, so a differing pixel means a differing text.
        Label reference;
        reference.setBounds (label->getBounds());
        reference.setFont (label->getFont());
        reference.setBorderSize (label->getBorderSize());
        reference.setJustificationType (label->getJustificationType());
        reference.setMinimumHorizontalScale (label->getMinimumHorizontalScale());
        // The border is applied only to labels that frame their text, such as editable ones;
        // without this the reference text would start further left.
        reference.setEditable (true);
        // Copies the colours as the box's label resolves them, since a label without a parent
        // could find others.
        for (auto id : {Label::textColourId, Label::backgroundColourId, Label::outlineColourId})
            reference.setColour (id, label->findColour (id));
        reference.setText (entry.shown, dontSendNotification);
        auto const expected =
            draw (label->getWidth(), label->getHeight(), [&] (Graphics& g) { lookAndFeel.drawLabel (g, reference); });

        bool same = true;
        for (int y = 0; y < shown.getHeight() && same; ++y)
            for (int x = 0; x < shown.getWidth() && same; ++x)
                same = shown.getPixelAt (x, y) == expected.getPixelAt (x, y);
        EXPECT_TRUE (same) << entry.text << " should show as " << entry.shown;
    }
    // JUCE asserts and logs when a File is made from a relative path. The picture could still be
    // right then, so the log is what shows that "notes/draft" and "draft.wav" were left alone.
    EXPECT_EQ (log.count_containing ("Assertion"), 0u);
    EXPECT_EQ (log.count_containing ("Illegal absolute path"), 0u);
    root.deleteRecursively();
}
} // namespace
