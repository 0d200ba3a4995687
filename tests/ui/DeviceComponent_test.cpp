/*
 * Runs the audio device page over a fake eight-input device and a fake timecode source, and checks
 * its channel slider, timecode display and layout. The fixture opens the device, then each test
 * that needs a page builds one on the desktop, where its timer polls the timecode source. Tests
 * change the fake's fields and wait for a counted poll before they read the widgets. Changes that
 * must show without a poll are checked with no message loop in between.
 */
#include <gtest/gtest.h>

#include "UI/Engine/DeviceComponent.h"
#include "common/Recorded_alerts.h"
#include "geometry/Fake_audio_device_type.h"
#include "ui/Message_loop.h"
#include "ui/Ui_fixture.h"

using orvn_test::pump;

namespace
{
// The channel is zero-based and -1 stands for off. The fields are public so a test can change what
// the page will find on its next tick.
struct Fake_timecode_input : Timecode_input
{
    juce::Value channel{juce::var (-1)};
    Decoded decoded;
    int inputs = 8;
    // How often the page asked, once per tick of its timer.
    mutable int input_reads = 0;

    juce::Value& ltc_channel() override { return channel; }
    Decoded decoded_ltc() const override { return decoded; }
    int input_channel_count() const override
    {
        ++input_reads;
        return inputs;
    }
};

struct Device_application : Application_services
{
    juce::AudioDeviceManager devices;
    Recorded_alerts recorded;
    void saveApplicationState() override {}
    zk::Alert_notifier& alerts() override { return recorded; }
    juce::AudioDeviceManager* getAudioDeviceManager() override { return &devices; }
};

// The page over a fake device with eight inputs and a fake player input.
class Device_page : public Themed_test
{
protected:
    Device_page()
    {
        // Registered before initialise(): JUCE creates the platform's own device types only when
        // the list is still empty, so the tests never touch real hardware.
        application.devices.addAudioDeviceType (std::make_unique<Fake_audio_device_type>());
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = "Fake Out A";
        setup.inputDeviceName = "Fake In A";
        // initialise() returns an empty string on success. EXPECT and not ASSERT, because gtest's
        // fatal assertions return from the function and cannot stand in a constructor.
        EXPECT_EQ (application.devices.initialise (8, 8, nullptr, false, {}, &setup), "");
    }

    ~Device_page() override
    {
        // The page goes before the device closes, so it never sees the closing. It also refers to
        // the application, the timecode source and both analyzers, which are declared above it and
        // so outlive it.
        page.reset();
        application.devices.closeAudioDevice();
    }

    // On the screen: the page's timer runs only while it shows.
    DeviceComponent& make_page()
    {
        page = std::make_unique<DeviceComponent> (application, timecode, inputs, outputs);
        page->setSize (1400, 900);
        // A component counts as showing only when it is visible and has a window, so both calls
        // are needed before the timer runs.
        page->addToDesktop (0);
        page->setVisible (true);
        return *page;
    }

    // One timer tick of the page, whatever the machine's load: a loaded machine runs a 33 ms
    // timer late, so a fixed wait may end before it.
    void tick()
    {
        const int before = timecode.input_reads;
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (timecode.input_reads == before && juce::Time::getMillisecondCounter() < end)
            pump (20);
        ASSERT_GT (timecode.input_reads, before) << "the page's timer did not run";
    }

    Device_application application;
    Fake_timecode_input timecode;
    zk::Level_analyzer inputs, outputs;
    std::unique_ptr<DeviceComponent> page;
};
} // namespace

TEST_F (Device_page, the_channel_shows_one_based_and_typing_zero_or_no_number_switches_ltc_off)
{
    auto& slider = make_page().getChannelSlider();
    EXPECT_EQ (slider.getTextFromValue (-1.0), "NONE");
    EXPECT_EQ (slider.getTextFromValue (0.0), "1");
    EXPECT_EQ (slider.getTextFromValue (6.0), "7");
    // Typed numbers are one-based, so "3" gives 3 - 1 = 2 and "0" gives -1, the same value as off.
    const std::vector<std::pair<juce::String, double>> typed{{"0", -1.0}, {"3", 2.0}, {"x", -1.0}, {"NONE", -1.0}};
    for (const auto& [text, value] : typed)
        EXPECT_EQ (slider.getValueFromText (text), value) << text;
}

TEST_F (Device_page, the_range_follows_the_inputs_and_without_inputs_the_slider_is_off)
{
    auto& slider = make_page().getChannelSlider();
    tick();
    EXPECT_EQ (slider.getMinimum(), -1.0);
    EXPECT_EQ (slider.getMaximum(), 7.0);
    EXPECT_TRUE (slider.isEnabled());

    // The maximum is inputs - 1 but never below 0: eight inputs give -1 to 7, none give -1 to 0.
    // The range therefore keeps some width and the slider is disabled instead.
    timecode.inputs = 0;
    tick();
    EXPECT_EQ (slider.getMinimum(), -1.0);
    EXPECT_EQ (slider.getMaximum(), 0.0);
    EXPECT_FALSE (slider.isEnabled());
}

TEST_F (Device_page, a_device_briefly_without_inputs_or_with_fewer_keeps_the_stored_channel)
{
    timecode.channel = 5;
    auto& slider = make_page().getChannelSlider();
    tick();
    EXPECT_EQ (slider.getValue(), 5.0);

    // With 3 inputs the slider can show at most 2, yet the stored 5 must stay. If the narrower
    // range were written back, a short dropout would lose the user's choice.
    for (const int inputs : {0, 3})
    {
        timecode.inputs = inputs;
        tick();
        EXPECT_LE (slider.getValue(), std::max (0, inputs - 1)) << inputs;
        EXPECT_EQ (static_cast<int> (timecode.channel.getValue()), 5) << inputs;
    }

    timecode.inputs = 8;
    tick();
    EXPECT_EQ (slider.getValue(), 5.0);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "6");
}

TEST_F (Device_page, the_users_edits_reach_the_shared_value_clamped_to_the_inputs)
{
    auto& slider = make_page().getChannelSlider();
    tick();
    // The synchronous notification passes the edit on before setValue() returns, so the shared
    // value can be read on the next line. Below, "9" becomes 8 and is clamped to 7, the last of
    // eight inputs.
    slider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (static_cast<int> (timecode.channel.getValue()), 3);
    slider.setValue (slider.getValueFromText ("9"), juce::sendNotificationSync);
    EXPECT_EQ (static_cast<int> (timecode.channel.getValue()), 7);
    slider.setValue (slider.getValueFromText ("0"), juce::sendNotificationSync);
    EXPECT_EQ (static_cast<int> (timecode.channel.getValue()), -1);
}

TEST_F (Device_page, a_change_of_the_shared_value_from_elsewhere_shows_before_the_next_tick)
{
    auto& page_ = make_page();
    tick();
    timecode.channel = 4;
    // juce::Value tells its listeners asynchronously. Sending the message synchronously delivers
    // it here, with no message loop run, so a timer tick cannot be what moved the slider.
    timecode.channel.getValueSource().sendChangeMessage (true);
    EXPECT_EQ (page_.getChannelSlider().getValue(), 4.0);
}

TEST_F (Device_page, the_monitor_shows_the_decoded_timecode_with_rate_and_speed)
{
    Timecode_input::Decoded decoded;
    decoded.timecode = {10, 4, 33, 12};
    decoded.frame_rate = 25.0;
    decoded.speed = 1.0;
    EXPECT_EQ (DeviceComponent::timecodeText (decoded), "10:04:33:12@25.00 X 1.0");

    auto& display = make_page().getTimecodeDisplay();
    tick();
    // The text of a default Decoded, the state before the fake is given a timecode.
    EXPECT_EQ (display.getText(), "00:00:00:00@30.00 X 1.0");
    timecode.decoded = decoded;
    tick();
    EXPECT_EQ (display.getText(), "10:04:33:12@25.00 X 1.0");
}

TEST_F (Device_page, a_hidden_page_asks_nothing_and_shows_the_timecode_of_the_moment_when_it_appears)
{
    auto& display = make_page().getTimecodeDisplay();
    tick();
    page->setVisible (false);
    // Lets a tick that was already due pass before the count is taken. The 200 ms after it would
    // hold about six ticks of a 33 ms timer.
    pump (100);
    const int reads = timecode.input_reads;
    pump (200);
    EXPECT_EQ (timecode.input_reads, reads);

    timecode.decoded.timecode = {1, 2, 3, 4};
    timecode.decoded.frame_rate = 25.0;
    timecode.decoded.speed = 1.0;
    // Nothing is pumped between showing the page and reading the text, so the refresh has to
    // happen inside setVisible().
    page->setVisible (true);
    EXPECT_EQ (display.getText(), "01:02:03:04@25.00 X 1.0") << "before the first paint";
}

TEST_F (Device_page, the_selector_and_the_timecode_block_keep_to_their_edges)
{
    auto& p = make_page();
    // Two heights tell fixed edges from those that follow the window. At 900 the selector is 585
    // high and ends at 635, with the display at 800; at 700 it is 385 high and ends at 435, with
    // the display at 600. The meters run from 352 to the right edge, 352 + 1048 = 1400.
    for (const int height : {900, 700})
    {
        p.setSize (1400, height);
        ASSERT_NE (p.getDeviceSelector(), nullptr);
        EXPECT_EQ (p.getDeviceSelector()->getBounds(), juce::Rectangle<int> (50, 50, 250, height - 315));
        EXPECT_EQ (p.getDeviceSelector()->getRowHeight(), 50);
        EXPECT_EQ (p.getTimecodeDisplay().getBounds(), juce::Rectangle<int> (50, height - 100, 250, 50));
        EXPECT_EQ (p.getIOMeters().getBounds(), juce::Rectangle<int> (352, 0, 1048, height));
    }
}
