/*
 * Checks how the button adapter recolours drawings for its eight states, four with the toggle off
 * and four with it on. Small paths of known colour go in through setImages() or straight through
 * patchColour(). The results are read back as pixels of a button snapshot or as the fill and
 * stroke of the changed path. The recurring rule is that the tint replaces the colour while the
 * drawing's own alpha stays.
 */
#include <BinaryData.h>
#include <gtest/gtest.h>

#include "orvn_ui/DrawableButtonAdapter.h"
#include "ui/Ui_fixture.h"

using namespace juce;

namespace
{
// A square filling its whole box, so every pixel of the button shows the image's colour.
std::unique_ptr<DrawablePath> square (Colour fill)
{
    auto path = std::make_unique<DrawablePath>();
    Path shape;
    shape.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    path->setPath (shape);
    path->setFill (fill);
    return path;
}

// Two crossing diagonals, each a filled bar 2 units thick. The shape itself is a fill; a stroke is
// there only if a test sets one.
std::unique_ptr<DrawablePath> cross()
{
    auto path = std::make_unique<DrawablePath>();
    Path shape;
    shape.addLineSegment ({0.0f, 0.0f, 10.0f, 10.0f}, 2.0f);
    shape.addLineSegment ({10.0f, 0.0f, 0.0f, 10.0f}, 2.0f);
    path->setPath (shape);
    path->setFill (Colours::white);
    return path;
}

class Drawable_button_adapter : public Themed_test
{
protected:
    // Puts the button into one state and returns its middle pixel, for a button of 40 by 40.
    // setState() comes after setEnabled(), because a change of enablement makes a JUCE button work
    // out its state from the mouse again.
    Colour centreFor (DrawableButtonAdapter& button, Button::ButtonState state, bool enabled, bool on)
    {
        button.setEnabled (enabled);
        button.setToggleState (on, dontSendNotification);
        button.setState (state);
        // setState() does nothing when the state is already the one asked for, as in the rows with
        // buttonNormal, so the choice of image is forced here.
        button.buttonStateChanged();
        auto const image = button.createComponentSnapshot (button.getLocalBounds(), false);
        return image.getPixelAt (20, 20);
    }
};

TEST_F (Drawable_button_adapter, the_eight_images_are_tinted_for_their_states_keeping_the_shape_alpha)
{
    DrawableButtonAdapter button ("icon", DrawableButton::ImageStretched);
    button.setSize (40, 40);
    // Neither source colour appears in the expected values; only the alphas, 0x80 and 0xff, come
    // through. A tint that multiplied the colours would leave the black square black.
    auto const normal = square (Colour (0x80123456));
    auto const toggled = square (Colour (0xff000000));
    button.setImages (normal.get(), toggled.get(), Colours::white, Colour (0xff4c7aa8), true, false, true, false);

    // The over state shows the tint itself. Normal scales it to about 0.83, pressed to 0.71 and
    // disabled to 0.55: white 0xff becomes 0xd4, 0xb6 and 0x8d, and the blue's 0xa8 becomes 0x8c,
    // 0x78 and 0x5d.
    struct
    {
        char const* state;
        Button::ButtonState buttonState;
        bool enabled, on;
        uint32 expected;
    } const cases[] = {
        {"normal", Button::buttonNormal, true, false, 0x80d4d4d4},
        {"over", Button::buttonOver, true, false, 0x80ffffff},
        {"pressed", Button::buttonDown, true, false, 0x80b6b6b6},
        {"disabled", Button::buttonNormal, false, false, 0x808d8d8d},
        {"normal on", Button::buttonNormal, true, true, 0xff3f658c},
        {"over on", Button::buttonOver, true, true, 0xff4c7aa8},
        {"pressed on", Button::buttonDown, true, true, 0xff365778},
        {"disabled on", Button::buttonNormal, false, true, 0xff2a435d},
    };
    for (auto const& state : cases)
        EXPECT_TRUE (sameColour (centreFor (button, state.buttonState, state.enabled, state.on), state.expected))
            << state.state;

    // The caller's drawings are untouched.
    EXPECT_EQ (normal->getFill().colour, Colour (0x80123456));
    // A visible colour here would be painted behind the image whenever the button is toggled on.
    EXPECT_EQ (button.findColour (DrawableButton::backgroundOnColourId), Colours::transparentBlack);
    EXPECT_EQ (button.getMouseCursor(), MouseCursor (MouseCursor::PointingHandCursor));
}

TEST_F (Drawable_button_adapter, without_a_toggled_drawing_the_on_images_are_the_normal_one_in_the_toggled_colour)
{
    DrawableButtonAdapter button ("mute", DrawableButton::ImageStretched);
    button.setSize (40, 40);
    auto const normal = square (Colours::white);
    button.setImages (normal.get(), nullptr, Colours::white, Colour (0xffe93356), true, false, true, false);

    // Checked in the over state, where the tint appears unscaled, so the expected values are the
    // two colours passed in.
    EXPECT_TRUE (sameColour (centreFor (button, Button::buttonOver, true, true), 0xffe93356));
    EXPECT_TRUE (sameColour (centreFor (button, Button::buttonOver, true, false), 0xffffffff));
}

TEST_F (Drawable_button_adapter, patch_colour_reaches_nested_groups_and_sets_a_plain_stroke)
{
    DrawableComposite outer;
    auto* inner = new DrawableComposite();
    outer.addAndMakeVisible (inner);
    auto* leaf = cross().release();
    // The half alpha is set on the fill and expected on the stroke: 0x80ffffff patched with
    // 0xff4c7aa8 gives 0x804c7aa8.
    leaf->setFill (Colour (0x80ffffff));
    // Width, joint and end all differ from the expected 1.0, mitered and butt, so a stroke left as
    // it was cannot pass.
    leaf->setStrokeType (PathStrokeType (3.0f, PathStrokeType::curved, PathStrokeType::rounded));
    inner->addAndMakeVisible (leaf);

    // The drawing is changed in place and the same pointer comes back, with null giving null.
    EXPECT_EQ (DrawableButtonAdapter::patchColour (&outer, Colour (0xff4c7aa8), false, true), &outer);

    EXPECT_EQ (leaf->getFill().colour, Colours::transparentBlack);
    EXPECT_EQ (leaf->getStrokeFill().colour, Colour (0x804c7aa8));
    auto const stroke = leaf->getStrokeType();
    EXPECT_EQ (stroke.getStrokeThickness(), 1.0f);
    EXPECT_EQ (stroke.getJointStyle(), PathStrokeType::mitered);
    EXPECT_EQ (stroke.getEndStyle(), PathStrokeType::butt);

    EXPECT_EQ (DrawableButtonAdapter::patchColour (nullptr, Colours::white, true, true), nullptr);
    // A component leaves its parent when it is deleted. Going from the leaf to the inner group
    // means no group still lists a deleted child when its own destructor runs, `outer` included.
    delete leaf;
    delete inner;
}

TEST_F (Drawable_button_adapter, an_outline_only_path_becomes_invisible)
{
    auto const outline = cross();
    // The new colours take their alpha from the fill. Here that is 0, so the white stroke vanishes
    // too, and an icon drawn only with strokes would not show.
    outline->setFill (Colours::transparentBlack);
    outline->setStrokeFill (Colours::white);

    DrawableButtonAdapter::patchColour (outline.get(), Colours::white, true, true);

    EXPECT_EQ (outline->getFill().colour.getAlpha(), 0);
    EXPECT_EQ (outline->getStrokeFill().colour.getAlpha(), 0);
}

TEST_F (Drawable_button_adapter, the_embedded_logo_mark_takes_the_page_colour)
{
    auto const mark = Drawable::createFromImageData (BinaryData::logomark_svg, BinaryData::logomark_svgSize);
    ASSERT_NE (mark, nullptr);
    DrawableButtonAdapter button ("info", DrawableButton::ImageFitted);
    button.setSize (100, 100);
    button.setImages (mark.get(), nullptr, Colour (0xff2bc27c), Colour (0xff2bc27c), true, false, true, false);
    // The over state again, so the page colour is expected exactly and not a darker shade of it.
    button.setState (Button::buttonOver);
    button.buttonStateChanged();

    auto const image = button.createComponentSnapshot (button.getLocalBounds(), false);
    // The centre dot of the mark, and the empty space between dot and ring.
    EXPECT_TRUE (samePixel (image, 50, 50, 0xff2bc27c));
    // The pixel 15 above the centre must stay empty, which shows that the mark is tinted and its
    // box is not filled.
    EXPECT_FALSE (isDrawn (image.getPixelAt (50, 35)));
}
} // namespace
