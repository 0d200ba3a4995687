/*
 * Drives the equaliser's editor with hand-made mouse events and direct calls, and checks its
 * drawing, its parameters and the small band editor that follows the points. Each test has its own
 * processor and a 600 by 400 editor. Frequency runs logarithmically across the width from 30 Hz to
 * 22 kHz, and gain runs over the height with 0 dB in the middle and 80 pixels for 6 dB. Parameters
 * are read back through the processor's fixture, so edits are followed all the way from the mouse
 * to the stored value and back.
 */
#include <gtest/gtest.h>

#include "AnalogEQ/Source/UI/AnalogEQPluginEditor.h"
#include "eq/Eq_fixture.h"
#include "ui/Ui_fixture.h"

using namespace juce;

namespace
{
using Editor = AnalogEQPluginEditor<8, 1>;
using Display = TransferFunctionComponent<8, 1>;

// The editor over an EQ of its own, in the theme, at the size the Part's examples use.
class Eq_editor : public Themed_test
{
protected:
    Eq_editor() { editor.setSize (600, 400); }

    Display& display() { return editor.getTransferFunction(); }
    CompactControlPointEditorComponent& bands() { return editor.getBandEditor(); }

    // Builds an event in the display's own coordinates. The last argument marks it as dragged when
    // the position has left the place of the press.
    MouseEvent event (Point<float> position, Point<float> down, ModifierKeys modifiers = {})
    {
        return MouseEvent (Desktop::getInstance().getMainMouseSource(),
                           position,
                           modifiers,
                           MouseInputSource::defaultPressure,
                           0.0f,
                           0.0f,
                           0.0f,
                           0.0f,
                           &display(),
                           &display(),
                           Time::getCurrentTime(),
                           down,
                           Time::getCurrentTime(),
                           1,
                           position != down);
    }

    // A press at from, a drag to to, a release there.
    void drag (Point<float> from, Point<float> to, ModifierKeys modifiers = {})
    {
        // The handlers are called directly, so everything has happened on return. All three events
        // carry the same press position, as a real gesture would.
        display().mouseDown (event (from, from, modifiers));
        display().mouseDrag (event (to, from, modifiers));
        display().mouseUp (event (to, from, modifiers));
    }

    Image snapshot() { return display().createComponentSnapshot (display().getLocalBounds(), true, 1.0f); }

    // Declared before the editor, which is built on its processor and must be destroyed before it.
    eq_test::Eq_instance eq;
    Editor editor{eq.processor};
};

TEST_F (Eq_editor, the_grid_draws_decades_in_grey_their_multiples_in_dark_grey_and_gain_lines_every_6_db)
{
    const auto image = snapshot();
    const int above = 60; // above the flat curve and clear of every gain line
    // 100 Hz, 1 kHz and 10 kHz, about 209 pixels a decade. For 100 Hz: 600 * log(100 / 30) /
    // log(22000 / 30) = 109.5, drawn in column 109.
    for (const int x : {109, 318, 528})
        EXPECT_TRUE (samePixel (image, x, above, 0xff808080));
    for (const int x : {172, 590})
        EXPECT_TRUE (samePixel (image, x, above, 0xff555555));
    // Column 150 is near 156 Hz, between the lines of 100 and 200 Hz, so only gain lines can cross
    // it. With 80 pixels for 6 dB they lie at about 40 and 120 above the middle, and 280 and 360
    // below.
    EXPECT_TRUE (samePixel (image, 150, above, 0xff181e23));
    EXPECT_TRUE (samePixel (image, 150, 39, 0xff555555));
    EXPECT_TRUE (samePixel (image, 150, 119, 0xff555555));
    // Under the curve the lines show through its translucent fill.
    EXPECT_NE (image.getPixelAt (150, 278), image.getPixelAt (150, 280));
    EXPECT_NE (image.getPixelAt (150, 358), image.getPixelAt (150, 360));
}

TEST_F (Eq_editor, a_flat_eq_draws_its_curve_at_mid_height_with_the_background_above_and_the_blue_fill_below)
{
    const auto image = snapshot();
    // The expected colour is computed by laying the half-transparent blue over the background, as
    // the painting does.
    const auto fill = Colour (0xff181e23).overlaidWith (Colour (0xff4c7aa8).withAlpha ((uint8)0x80));
    for (const int x : {150, 250, 450})
    {
        EXPECT_TRUE (samePixel (image, x, 197, 0xff181e23));
        EXPECT_TRUE (samePixel (image, x, 230, fill.getARGB()));
    }
}

TEST_F (Eq_editor, a_crossover_in_the_tree_tints_the_frequencies_below_it)
{
    // A property of the state tree and not a parameter, so it is written directly. 100 Hz lies
    // near x 109: x 50 is below it and tinted, x 150 is above it and plain.
    eq.parameters->state.setProperty ("wooferCrossOver", 100.0, nullptr);
    const auto image = snapshot();
    const auto tint = Colour (0xff181e23).overlaidWith (Colour (0xffdc143c).withAlpha ((uint8)0x1a));
    EXPECT_TRUE (samePixel (image, 50, 60, tint.getARGB()));
    EXPECT_TRUE (samePixel (image, 150, 60, 0xff181e23));
}

TEST_F (Eq_editor,
        default_points_sit_at_their_frequencies_and_0_db_and_hits_reach_10_pixels_with_the_lower_band_winning)
{
    const auto points = display().getControlPoints();
    EXPECT_EQ (points[0], Point<int> (0, 200));
    EXPECT_EQ (points[3], Point<int> (318, 200));

    // Offsets of 6 and 8 are exactly 10 pixels away and still hit; 7 and 8 are about 10.6 away and
    // miss.
    EXPECT_EQ (display().getControlPointAt ({318 + 6, 200 + 8}).second, 3);
    EXPECT_EQ (display().getControlPointAt ({318 + 7, 200 + 8}).second, -1);

    // Puts band 4 exactly on band 3, so the order of the search decides which one is hit.
    eq.set ("EQ Frequency Band 40", 1000.0f);
    EXPECT_EQ (display().getControlPointAt ({318, 200}).second, 3);
    // The closest point has no reach limit: this place is about 100 pixels from the point it
    // finds.
    EXPECT_EQ (display().getClosestControlPointAt ({300, 100}).second, 3);
}

TEST_F (Eq_editor, dragging_a_bell_point_up_a_fifth_of_the_height_raises_it_6_db_and_auditions_it_while_held)
{
    display().mouseDown (event ({318, 200}, {318, 200}));
    // While a point is held this is its band. After the release it is 8, one past the last band,
    // which stands for none.
    EXPECT_EQ (eq.get ("auditionIndex"), 3.0f);
    EXPECT_EQ (display().getSelectedPoint(), 3);
    display().mouseDrag (event ({318, 120}, {318, 200}));
    // 80 of 400 pixels is a fifth of the 30 dB the height spans, so 6 dB. The frequency is allowed
    // 10 Hz because one pixel column near 1 kHz is about 11 Hz wide.
    EXPECT_NEAR (eq.get ("EQ Gain Band 30"), 6.0f, 1e-4);
    EXPECT_NEAR (eq.get ("EQ Frequency Band 30"), 1000.0f, 10.0f);
    EXPECT_EQ (bands().getCurrentBand(), 3u);
    display().mouseUp (event ({318, 120}, {318, 200}));
    EXPECT_EQ (eq.get ("auditionIndex"), 8.0f);
}

TEST_F (Eq_editor, alt_dragging_a_bell_edits_its_q_and_leaves_its_gain)
{
    drag ({318, 200}, {318, 160}, ModifierKeys::altModifier);
    // 40 pixels up is a tenth of the height and adds 0.1. The point stays at mid height because a
    // bell's height shows its gain, which has not changed.
    EXPECT_NEAR (eq.get ("EQ Q Band 30"), 0.6f, 1e-4);
    EXPECT_EQ (eq.get ("EQ Gain Band 30"), 0.0f);
    EXPECT_EQ (display().getControlPoints()[3].y, 200);
}

TEST_F (Eq_editor, dragging_past_the_edges_stops_at_30_hz_and_the_top_of_the_range)
{
    // Both drags end outside the 600 pixel width, so the position has to be limited before it is
    // turned into a frequency.
    drag ({318, 200}, {-200, 200});
    EXPECT_NEAR (eq.get ("EQ Frequency Band 30"), 30.0f, 1e-3);
    drag ({0, 200}, {900, 200});
    // Band 0 sits at x 0 too: the lower band is the one picked up.
    EXPECT_NEAR (eq.get ("EQ Frequency Band 00"), 22000.0f, 1e-1);
}

TEST_F (Eq_editor, a_press_on_empty_space_ends_audition_and_the_drag_after_it_changes_nothing)
{
    display().mouseDown (event ({318, 200}, {318, 200}));
    display().mouseUp (event ({318, 200}, {318, 200}));
    // Taken after the release, when audition is already back at 8, so the press on empty space may
    // not alter any of the text either.
    const auto before = eq.state_text();
    display().mouseDown (event ({400, 50}, {400, 50}));
    EXPECT_EQ (eq.get ("auditionIndex"), 8.0f);
    EXPECT_EQ (display().getSelectedPoint(), -1);
    display().mouseDrag (event ({450, 20}, {400, 50}));
    EXPECT_EQ (eq.state_text(), before);
}

TEST_F (Eq_editor, the_wheel_over_a_q_point_moves_its_q_by_a_tenth_of_the_delta_in_pixels)
{
    editor.setSize (300, 200);
    eq.set ("EQ Type 30", float (AnalogEQ::Peak));
    const auto point = display().getControlPoints()[3];
    ASSERT_EQ (point.y, 100);
    // The wheel test needs the point hovered first, which is what the move does.
    display().mouseMove (event (point.toFloat(), point.toFloat()));
    ASSERT_EQ (display().getHoveredPoint(), 3);
    MouseWheelDetails wheel{};
    wheel.deltaY = 0.1f;
    display().mouseWheelMove (event (point.toFloat(), point.toFloat()), wheel);
    // For this type the height shows Q, with 0.5 at mid height. The result is 0.005 lower, which
    // is one pixel of the 200, so a positive delta moves the point down.
    EXPECT_NEAR (eq.get ("EQ Q Band 30"), 0.495f, 1e-6);
}

TEST_F (Eq_editor, moving_the_mouse_attaches_the_band_editor_to_the_nearest_point)
{
    // No button is pressed: moving is enough, and the nearest point counts however far away it is.
    display().mouseMove (event ({500, 300}, {500, 300}));
    EXPECT_EQ (bands().getCurrentBand(), 6u);
    EXPECT_EQ (display().getAttachedPoint(), 6);
    EXPECT_EQ (bands().bandLabel->getText(), "7");
}

TEST_F (Eq_editor, a_repaint_with_unchanged_settings_reuses_the_cached_curve_and_a_resize_computes_a_new_one)
{
    // The first painting fills the cache, so the count taken next already includes the curve for
    // this size.
    snapshot();
    const auto cached = display().cachedCurves();
    snapshot();
    EXPECT_EQ (display().cachedCurves(), cached);
    editor.setSize (601, 400);
    snapshot();
    // One more entry, so the curve for the old size is kept. The key begins with width and height,
    // 601 and 400, written without a separator.
    EXPECT_EQ (display().cachedCurves(), cached + 1);
    EXPECT_EQ (display().curveKey (0, false).substr (0, 6), "601400");
}

TEST_F (Eq_editor, the_band_editor_sits_at_the_bottom_centre_after_a_resize)
{
    // Centred: (600 - 144) / 2 = 228 across and 400 - 64 = 336 down. At a height of 40 the 64
    // pixel editor cannot fit and overhangs by 12 at the top and the bottom.
    EXPECT_EQ (bands().getBounds(), Rectangle<int> (228, 336, 144, 64));
    editor.setSize (600, 40);
    EXPECT_EQ (bands().getPosition(), Point<int> (228, -12));
}

TEST_F (Eq_editor, attaching_places_the_band_editor_below_or_above_the_point_whichever_keeps_it_inside)
{
    // The editor's centre goes 48 above or below the point, and its sides are kept inside the
    // width. A point at 390 has no room below and one at 50 none above. At 300 and 150 both sides
    // would fit, and the editor takes the one farther from the middle.
    bands().attach (1, {10, 300});
    EXPECT_EQ (bands().getPosition(), Point<int> (0, 316));
    bands().attach (1, {590, 390});
    EXPECT_EQ (bands().getBounds().getCentre(), Point<int> (528, 342));
    bands().attach (1, {300, 50});
    EXPECT_EQ (bands().getBounds().getCentreY(), 98);
    bands().attach (1, {300, 150});
    EXPECT_EQ (bands().getBounds().getCentreY(), 102);
}

TEST_F (Eq_editor, attaching_the_same_band_at_the_same_place_rebinds_nothing_and_another_place_rebinds_all)
{
    bands().attach (3, {300, 150});
    // Marks that a rebinding would overwrite.
    bands().setTopLeftPosition (5, 5);
    // An empty function is the second mark: binding the slider again would fill it in.
    bands().gainSlider->textFromValue = nullptr;
    bands().attach (3, {300, 150});
    EXPECT_EQ (bands().getPosition(), Point<int> (5, 5));
    EXPECT_FALSE (bands().gainSlider->textFromValue);

    bands().attach (3, {310, 150});
    EXPECT_NE (bands().getPosition(), Point<int> (5, 5));
    EXPECT_TRUE (bands().gainSlider->textFromValue);
    // The counts stay at one attachment for each control, so rebinding replaces the old
    // attachments. Left in place, they would keep the controls tied to the previous band as well.
    EXPECT_EQ (bands().sliderAttachments.size(), 3);
    EXPECT_EQ (bands().comboBoxAttachments.size(), 1);
}

TEST_F (Eq_editor, band_7_shows_label_8_and_binds_its_bars_and_type_list_to_the_ids_ending_70)
{
    bands().attach (7, {500, 100});
    EXPECT_EQ (bands().bandLabel->getText(), "8");
    // List ids are the type plus one, because JUCE keeps id 0 for nothing selected.
    EXPECT_EQ (bands().typeBox->getSelectedId(), int (AnalogEQ::HighShelf) + 1);
    EXPECT_NEAR (bands().freqSlider->getValue(), 18000.0, 0.01);

    // First from the parameters to the controls, then below from the controls to the parameters,
    // so both directions of the binding are covered.
    eq.set ("EQ Gain Band 70", -4.5f);
    eq.set ("EQ Q Band 70", 0.25f);
    eq.set ("EQ Type 70", float (AnalogEQ::Bell));
    EXPECT_NEAR (bands().gainSlider->getValue(), -4.5, 1e-5);
    EXPECT_NEAR (bands().qSlider->getValue(), 0.25, 1e-6);
    EXPECT_EQ (bands().typeBox->getSelectedId(), int (AnalogEQ::Bell) + 1);

    bands().gainSlider->setValue (3.0, sendNotificationSync);
    EXPECT_NEAR (eq.get ("EQ Gain Band 70"), 3.0f, 1e-5);
    bands().typeBox->setSelectedId (int (AnalogEQ::LowPass) + 1, sendNotificationSync);
    EXPECT_EQ (eq.get ("EQ Type 70"), float (AnalogEQ::LowPass));
}

TEST_F (Eq_editor, the_bars_show_the_parameters_own_texts_and_follow_their_skew)
{
    bands().attach (3, {318, 200});
    EXPECT_EQ (bands().freqSlider->getTextFromValue (1000.0), "1000 Hz");
    EXPECT_EQ (bands().gainSlider->getTextFromValue (-3.5), "-3.50 dB");
    EXPECT_EQ (bands().qSlider->getTextFromValue (0.5), "0.50");
    EXPECT_EQ (bands().gainSlider->getTextFromValue (-15.0), "-15.00 dB");
    // Halfway along the bar is 800 Hz. A linear bar would give 11015 and a purely logarithmic one
    // about 812, so the tolerance of 0.5 tells the parameter's own skew from both.
    EXPECT_NEAR (bands().freqSlider->proportionOfLengthToValue (0.5), 800.0, 0.5);
    EXPECT_NEAR (bands().freqSlider->getValueFromText ("2500 Hz"), 2500.0, 0.01);
    EXPECT_NEAR (bands().gainSlider->getValueFromText ("+4.25 dB"), 4.25, 1e-4);
}

TEST (Unit, a_parameter_slider_shows_minus_inf_as_minus_infinity_and_keeps_its_value_for_text_without_a_number)
{
    ParameterSlider slider ("gain");
    slider.setRange (-100.0, 10.0, 0.0);
    slider.setValue (2.0, dontSendNotification);
    // With no text function set, the value is written with ten decimals.
    EXPECT_EQ (slider.getTextFromValue (0.25), "0.2500000000");
    EXPECT_EQ (slider.getValueFromText ("4.5"), 4.5);

    slider.textFromValue = [] (double value) { return value <= -100.0 ? String ("-INF dB") : String (value) + " dB"; };
    slider.valueFromText = [] (const String& text)
    { return text.startsWith ("x") ? std::numeric_limits<double>::quiet_NaN() : text.getDoubleValue(); };
    EXPECT_EQ (slider.getTextFromValue (-100.0), String::fromUTF8 ("-\xe2\x88\x9e dB"));
    EXPECT_EQ (slider.getTextFromValue (3.0), "3 dB");
    // The text function gives no number for "x", so the slider's current value, the 2.0 set above,
    // comes back in place of the NaN.
    EXPECT_EQ (slider.getValueFromText ("x"), 2.0);
    EXPECT_EQ (slider.getValueFromText ("7"), 7.0);
}

TEST_F (Eq_editor, switching_from_a_bell_band_to_a_shelf_band_shows_the_shelf)
{
    bands().attach (3, {318, 200});
    EXPECT_EQ (bands().typeBox->getText(), "Bell");
    bands().attach (0, {0, 200});
    EXPECT_EQ (bands().typeBox->getText(), "Low Shelf");
    // Still eight entries after the second attach, so the types are not added to the list again.
    EXPECT_EQ (bands().typeBox->getNumItems(), 8);
}
} // namespace
