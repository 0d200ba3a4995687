/*
 * Checks that captions and messages of the device selector and the wait-for-device popup are
 * neither clipped nor covered. Each test first brings the device manager into a state, with a
 * device open or none, then builds the component, since its boxes depend on that state. Component
 * bounds are compared first, then snapshots are searched for light text pixels, which shows what
 * is really drawn.
 */
#include <cmath>

#include "UI/Engine/OrvaneAudioDeviceSelectorComponent.h"
#include "UI/Engine/WaitForDevicePopup.h"
#include "common/Recorded_alerts.h"
#include "geometry/Fake_audio_device_type.h"
#include "ui/Message_loop.h"
#include "ui/Ui_fixture.h"

namespace
{
// Two device types, as ALSA and JACK give on Linux, so the selector has its type box; drawn
// with the program's theme, whose captions are taller than JUCE's.
class Device_layout : public Themed_test
{
protected:
    Device_layout()
    {
        for (const auto* name : {"Fake", "Other"})
            devices.addAudioDeviceType (std::make_unique<Fake_audio_device_type> (name));
    }

    ~Device_layout() override
    {
        // Both components were given references to the device manager and the alerts, so they are
        // destroyed before the device is closed.
        popup.reset();
        selector.reset();
        devices.closeAudioDevice();
    }

    void open_device()
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = "Fake Out A";
        setup.inputDeviceName = "Fake In A";
        // A failure here returns from open_device() only; the test that called it carries on.
        ASSERT_EQ (devices.initialise (2, 2, nullptr, false, {}, &setup), "");
    }

    // The audio server is gone: the type stays, no device is open.
    void no_device()
    {
        devices.setCurrentAudioDeviceType ("Fake", false);
        // Closing comes last, because choosing a type can itself open a device of that type.
        devices.closeAudioDevice();
    }

    WaitForDevicePopup& make_popup()
    {
        popup = std::make_unique<WaitForDevicePopup> (devices, alerts, [] { return juce::String ("no server"); });
        return *popup;
    }

    // Picks out caption text: more than half opaque, with the strongest colour channel above 0.8
    // of full, about 204 of 255. Faint edge pixels and the theme's darker fills do not count.
    static bool light (juce::Colour colour) { return colour.getAlpha() > 0x80 && colour.getBrightness() > 0.8f; }

    juce::AudioDeviceManager devices;
    Recorded_alerts alerts;
    std::unique_ptr<OrvaneAudioDeviceSelectorComponent> selector;
    std::unique_ptr<WaitForDevicePopup> popup;
};

// `inner`'s bounds in the coordinates of its ancestor `outer`.
juce::Rectangle<int> boundsIn (const juce::Component& outer, const juce::Component& inner)
{
    // getLocalArea() walks up through the parents between the two, so `inner` may be nested at any
    // depth.
    return outer.getLocalArea (&inner, inner.getLocalBounds());
}
} // namespace

TEST_F (Device_layout, the_first_caption_stands_whole_between_the_type_box_and_its_own_box)
{
    open_device();
    for (const int row_height : {50, 24})
    {
        // A new selector for each row height, so nothing laid out for 50 carries over to 24.
        selector = std::make_unique<OrvaneAudioDeviceSelectorComponent> (devices, alerts);
        selector->setBounds (0, 0, 250, 900);
        selector->setRowHeight (row_height);
        ASSERT_NE (selector->getTypeBox(), nullptr);
        auto& panel = *selector->getSettingsPanel();
        auto& caption = *panel.getInputLabel();
        const auto typeBox = selector->getTypeBox()->getBounds();
        const auto captionBounds = boundsIn (*selector, caption);
        const auto inputBox = boundsIn (*selector, *panel.getInputBox());

        // The caption may not reach up into the type box, must end exactly where its own box
        // begins, and is as wide as that box.
        EXPECT_GE (captionBounds.getY(), typeBox.getBottom()) << row_height;
        EXPECT_EQ (captionBounds.getBottom(), inputBox.getY()) << row_height;
        EXPECT_EQ (captionBounds.getWidth(), inputBox.getWidth()) << row_height;

        // What the caption draws on its own is what the selector shows between the two boxes.
        const auto alone =
            boundsOfPixels (caption.createComponentSnapshot (caption.getLocalBounds(), true, 1.0f), light);
        // Without this check, a caption that draws nothing would equal a strip that shows nothing,
        // and the comparison below would pass.
        ASSERT_FALSE (alone.isEmpty());
        // The full width of the selector between the two boxes, so text cut off or painted over by
        // a neighbour changes the bounds found in it.
        const auto strip = juce::Rectangle<int> (0, typeBox.getBottom(), 250, inputBox.getY() - typeBox.getBottom());
        const auto shown = boundsOfPixels (selector->createComponentSnapshot (strip, true, 1.0f), light);
        // Each snapshot starts at its own 0, 0, so both results are moved into the selector's
        // coordinates: the strip's by its top, the caption's by its position. Comparing strings
        // makes a failure print both rectangles.
        EXPECT_EQ (shown.translated (0, strip.getY()).toString(),
                   alone.translated (captionBounds.getX(), captionBounds.getY()).toString())
            << row_height;
    }
}

TEST_F (Device_layout, the_popup_message_shows_in_full_on_the_lines_it_needs)
{
    no_device();
    auto& label = make_popup().getMessageLabel();
    const auto font = lookAndFeel.getLabelFont (label);
    // The least number of lines the text can take: a text 1.3 label widths long needs 2. Wrapping
    // at words can need more, so this is a lower bound.
    const auto lines = std::ceil (font.getStringWidthFloat (label.getText()) / static_cast<float> (label.getWidth()));
    // A message that fits on one line would prove nothing about wrapping.
    ASSERT_GE (lines, 2.0f);
    EXPECT_GE (static_cast<float> (label.getHeight()), lines * font.getHeight());
    EXPECT_LE (label.getBottom(), popup->getDeviceSelector().getY());

    // Drawn, the text takes more than one line.
    const auto text = boundsOfPixels (label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f), light);
    // One line of text is no taller than about one font height, so 1.5 is passed only when a
    // second line is drawn.
    EXPECT_GT (static_cast<float> (text.getHeight()), 1.5f * font.getHeight()) << text.toString();
}

TEST_F (Device_layout, without_a_device_the_popup_shows_both_device_boxes_with_their_captions)
{
    no_device();
    auto& p = make_popup();
    auto& selectorShown = p.getDeviceSelector();
    ASSERT_NE (selectorShown.getTypeBox(), nullptr);
    auto& panel = *selectorShown.getSettingsPanel();
    // The sample rate box is missing when no device is open, which confirms the state this test is
    // about.
    ASSERT_EQ (panel.getSampleRateBox(), nullptr);
    // One snapshot of the whole popup, so the pixels tested below include whatever the popup draws
    // over the selector.
    const auto image = p.createComponentSnapshot (p.getLocalBounds(), true, 1.0f);
    const auto selectorArea = boundsIn (p, selectorShown);
    const auto button = boundsIn (p, p.getSwitchButton());

    for (auto* box : {panel.getInputBox(), panel.getOutputBox()})
    {
        ASSERT_NE (box, nullptr);
        // Each box must lie wholly inside the selector, which would clip it otherwise, and clear
        // of the switch button. The pixel tested sits 60 from the right edge and 3 above the
        // bottom, inside the box.
        const auto area = boundsIn (p, *box);
        EXPECT_TRUE (selectorArea.contains (area)) << box->getText() << " " << area.toString();
        EXPECT_FALSE (area.intersects (button)) << area.toString();
        // The box is drawn: its fill, not the popup's background, below its text.
        EXPECT_NE (image.getPixelAt (area.getRight() - 60, area.getBottom() - 3).getARGB(), 0xff363636u)
            << area.toString();
    }
    for (auto* caption : {panel.getInputLabel(), panel.getOutputLabel()})
        EXPECT_TRUE (selectorArea.contains (boundsIn (p, *caption))) << caption->getText();
}
