/*
 * Checks an audio device selector built on a JUCE AudioDeviceManager: which boxes it shows, what
 * they list, where they stand, and what a choice in them does. The fixture's usual path is to add
 * a fake type, open a device on it, build the selector, then compare the panel's boxes with the
 * manager's setup. A choice made in a box reaches the manager within the call, so its setup is
 * read straight after. News from the manager reaches the boxes through the message loop, so those
 * tests pump before they look.
 */
#include <gtest/gtest.h>

#include "UI/Engine/OrvaneAudioDeviceSelectorComponent.h"
#include "common/Recorded_alerts.h"
#include "geometry/Fake_audio_device_type.h"
#include "ui/Message_loop.h"

using orvn_test::pump;

namespace
{
// A device manager over fake types only, so no test reaches the machine's sound cards.
class Device_selector : public ::testing::Test
{
protected:
    // The reference is taken before the pointer moves into the manager, which owns the type from
    // then on. Tests use it to change the type's facts later, so it must not be used once devices
    // is gone.
    Fake_audio_device_type& add_type (const juce::String& name = "Fake")
    {
        auto type = std::make_unique<Fake_audio_device_type> (name);
        auto& added = *type;
        devices.addAudioDeviceType (std::move (type));
        return added;
    }

    void open (const juce::String& output, const juce::String& input, double rate = 48000.0, int size = 256)
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = output;
        setup.inputDeviceName = input;
        setup.sampleRate = rate;
        setup.bufferSize = size;
        // initialise returns an error text that is empty on success. A failure here leaves only
        // this helper, because ASSERT returns from the function it stands in, and the calling test
        // runs on.
        ASSERT_EQ (devices.initialise (2, 2, nullptr, false, {}, &setup), "");
    }

    OrvaneAudioDeviceSelectorComponent& make_selector (int row_height = 50)
    {
        // A second call replaces the selector; the new one is built before the assignment destroys
        // the old, so for a moment both exist on the same manager.
        selector = std::make_unique<OrvaneAudioDeviceSelectorComponent> (devices, alerts);
        selector->setBounds (0, 0, 250, 900);
        selector->setRowHeight (row_height);
        return *selector;
    }

    // Looks the panel up anew on each call and dereferences it unchecked, so make_selector must
    // have run first.
    AudioDeviceSettingsPanel& panel() { return *selector->getSettingsPanel(); }

    static std::vector<juce::String> items (const juce::ComboBox& box)
    {
        std::vector<juce::String> texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.push_back (box.getItemText (i));
        return texts;
    }

    void TearDown() override
    {
        // The selector goes before the device closes, so closing it cannot send changes to a live
        // component.
        selector.reset();
        devices.closeAudioDevice();
    }

    juce::AudioDeviceManager devices;
    Recorded_alerts alerts;
    std::unique_ptr<OrvaneAudioDeviceSelectorComponent> selector;
};
} // namespace

TEST (Device_selector_texts, sample_rates_and_buffer_sizes_read_as_the_user_expects)
{
    using Selector = OrvaneAudioDeviceSelectorComponent;
    const std::vector<std::pair<double, juce::String>> rates{
        {44100.0, "44.1 kHz"}, {48000.0, "48 kHz"}, {88200.0, "88.2 kHz"}, {96000.0, "96 kHz"}};
    for (const auto& [rate, text] : rates)
        EXPECT_EQ (Selector::sampleRateText (rate), text) << rate;

    // The milliseconds are size * 1000 / rate with one decimal: 256 at 48000 gives 5.33, and 512
    // at 44100 gives 11.61. A rate of 0 would divide by zero; it is computed as 48000 instead,
    // hence the same text as the first case.
    EXPECT_EQ (Selector::bufferSizeText (256, 48000.0), "256 Samples (5.3 ms)");
    EXPECT_EQ (Selector::bufferSizeText (512, 44100.0), "512 Samples (11.6 ms)");
    EXPECT_EQ (Selector::bufferSizeText (256, 0.0), "256 Samples (5.3 ms)");
}

TEST_F (Device_selector, an_open_device_shows_its_names_rates_and_power_of_two_sizes)
{
    add_type();
    open ("Fake Out B", "Fake In A", 44100.0, 128);
    make_selector();

    // With a single type there is nothing to choose, so the type box is a null pointer and not a
    // hidden box.
    EXPECT_EQ (selector->getTypeBox(), nullptr);
    auto& p = panel();
    ASSERT_NE (p.getInputBox(), nullptr);
    EXPECT_EQ (p.getOutputBox()->getText(), "Fake Out B");
    EXPECT_EQ (p.getInputBox()->getText(), "Fake In A");
    EXPECT_EQ (items (*p.getOutputBox()), (std::vector<juce::String>{"Fake Out A", "Fake Out B", "<< NONE >>"}));
    EXPECT_EQ (p.getOutputLabel()->getText(), "AUDIO OUTPUT DEVICE");
    EXPECT_EQ (p.getInputLabel()->getText(), "AUDIO INPUT DEVICE");
    EXPECT_EQ (items (*p.getSampleRateBox()), (std::vector<juce::String>{"44.1 kHz", "48 kHz", "96 kHz"}));
    EXPECT_EQ (p.getSampleRateBox()->getText(), "44.1 kHz");
    // The times follow the open rate of 44100: 64 samples last 1.45 ms and read 1.5, where 48 kHz
    // would give 1.3.
    EXPECT_EQ (items (*p.getBufferSizeBox()),
               (std::vector<juce::String>{"64 Samples (1.5 ms)", "128 Samples (2.9 ms)", "256 Samples (5.8 ms)"}));
    // The item ID is the buffer size itself, not a position in the list.
    EXPECT_EQ (p.getBufferSizeBox()->getSelectedId(), 128);
}

TEST_F (Device_selector, a_device_reporting_no_rate_computes_the_milliseconds_at_48_khz)
{
    auto& type = add_type();
    type.facts.reported_rate = 0.0;
    open ("Fake Out A", "Fake In A");
    make_selector();
    // Index 2 is the third size, 256. The rate box still exists, but no entry matches a rate of 0,
    // so its text is empty.
    EXPECT_EQ (panel().getBufferSizeBox()->getItemText (2), "256 Samples (5.3 ms)");
    EXPECT_EQ (panel().getSampleRateBox()->getText(), "");
}

TEST_F (Device_selector, rows_follow_the_row_height_without_device_buttons)
{
    add_type();
    open ("Fake Out A", "Fake In A");
    struct Case
    {
        int row_height;
        std::array<int, 4> tops;
        int panel_height;
    };
    // The expected numbers fit tops 2.5 row heights apart from 30 on, and a panel ending four row
    // heights below the last top. For 50 that is a step of 125 and 405 + 200 = 605; for 24 it is a
    // step of 60 and 210 + 96 = 306.
    for (const auto& c : {Case{50, {30, 155, 280, 405}, 605}, Case{24, {30, 90, 150, 210}, 306}})
    {
        make_selector (c.row_height);
        auto& p = panel();
        const std::array<juce::ComboBox*, 4> boxes{
            p.getInputBox(), p.getOutputBox(), p.getSampleRateBox(), p.getBufferSizeBox()};
        for (std::size_t i = 0; i < boxes.size(); ++i)
        {
            EXPECT_EQ (boxes[i]->getY(), c.tops[i]) << c.row_height << " row " << i;
            EXPECT_EQ (boxes[i]->getHeight(), c.row_height);
            EXPECT_EQ (boxes[i]->getWidth(), 250);
        }
        EXPECT_EQ (p.getY(), 0);
        EXPECT_EQ (p.getHeight(), c.panel_height) << c.row_height;
        // Each caption stands in the 30 pixels above its box.
        EXPECT_EQ (p.getInputLabel()->getBounds().getBottom(), c.tops[0]);
    }
}

TEST_F (Device_selector, several_types_get_a_type_box_under_its_caption_above_the_panel)
{
    add_type ("Fake");
    add_type ("Other");
    open ("Fake Out A", "Fake In A");
    make_selector (50);
    ASSERT_NE (selector->getTypeBox(), nullptr);
    EXPECT_EQ (selector->getTypeBox()->getText(), "Fake");
    // The caption stands whole above the box, inside the selector.
    EXPECT_EQ (selector->getTypeBox()->getBounds(), juce::Rectangle<int> (0, 30, 250, 50));
    // The caption is searched by its text among the selector's children, so a change of wording
    // fails at the null check below.
    juce::Label* caption = nullptr;
    for (auto* child : selector->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child);
            label != nullptr && label->getText() == "Audio device type:")
            caption = label;
    ASSERT_NE (caption, nullptr);
    EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (0, 0, 250, 30));
    // 30 pixels of caption and a 50 pixel row push the panel down to 80; with one type it starts
    // at 0.
    EXPECT_EQ (panel().getY(), 80);
}

TEST_F (Device_selector, without_a_device_both_boxes_show_none_and_there_are_no_rate_or_size_boxes)
{
    add_type();
    devices.setCurrentAudioDeviceType ("Fake", false);
    // Choosing a type may open its default device, so the device is closed again to reach the
    // state under test.
    devices.closeAudioDevice();
    make_selector();
    auto& p = panel();
    EXPECT_EQ (p.getOutputBox()->getText(), "<< NONE >>");
    EXPECT_EQ (p.getInputBox()->getText(), "<< NONE >>");
    EXPECT_EQ (p.getSampleRateBox(), nullptr);
    EXPECT_EQ (p.getBufferSizeBox(), nullptr);
}

TEST_F (Device_selector, a_type_without_separate_inputs_shows_one_device_box_that_names_both)
{
    auto& type = add_type();
    type.facts.separate_inputs_and_outputs = false;
    // The name opened below is used for both directions, so the inputs must list the same names as
    // the outputs.
    type.facts.input_names = type.facts.output_names;
    open ("Fake Out A", "Fake Out A");
    make_selector();
    auto& p = panel();
    EXPECT_EQ (p.getInputBox(), nullptr);
    EXPECT_EQ (p.getOutputLabel()->getText(), "AUDIO DEVICE");
    // Without an input box the output box moves up into the first row.
    EXPECT_EQ (p.getOutputBox()->getY(), 30);

    // Device names carry IDs counted from 1, so 2 is the second name, and this one choice has to
    // write both directions.
    p.getOutputBox()->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "Fake Out B");
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "Fake Out B");
}

TEST_F (Device_selector, choices_go_into_the_device_manager_and_the_none_entry_writes_an_empty_name)
{
    add_type();
    open ("Fake Out A", "Fake In A");
    make_selector();
    auto& p = panel();

    // The ID is the rate in hertz. The synchronous notification runs the handler inside this call,
    // so the setup can be read on the next line without pumping.
    p.getSampleRateBox()->setSelectedId (96000, juce::sendNotificationSync);
    EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 96000.0);
    p.getBufferSizeBox()->setSelectedId (64, juce::sendNotificationSync);
    EXPECT_EQ (devices.getAudioDeviceSetup().bufferSize, 64);

    // -1 is the ID of the none entry. It closes the input alone and leaves the output name as it
    // was.
    p.getInputBox()->setSelectedId (-1, juce::sendNotificationSync);
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "");
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "Fake Out A");
    pump();
    // With an output still open, a missing input reads as empty text; "<< NONE >>" is the text
    // when no device is open at all.
    EXPECT_EQ (p.getInputBox()->getText(), "");
    EXPECT_TRUE (alerts.warnings.empty());
}

TEST_F (Device_selector, a_device_that_fails_to_open_is_reported_through_the_alerts)
{
    auto& type = add_type();
    open ("Fake Out A", "Fake In A");
    make_selector();
    // Set after the first open, so that one succeeds and only the change of output fails.
    type.facts.open_error = "the fake device is busy";
    panel().getOutputBox()->setSelectedId (2, juce::sendNotificationSync);

    ASSERT_EQ (alerts.warnings.size(), 1u);
    EXPECT_EQ (alerts.warnings[0].first, "Error when trying to open audio device!");
    EXPECT_EQ (alerts.warnings[0].second, "the fake device is busy");
    pump();
    // The alert came within the call, but the boxes follow after the pump. The panel then stands
    // as it does without a device, with no rate box.
    EXPECT_EQ (panel().getOutputBox()->getText(), "<< NONE >>");
    EXPECT_EQ (panel().getSampleRateBox(), nullptr);
}

TEST_F (Device_selector, a_device_change_from_elsewhere_shows_in_the_boxes)
{
    add_type();
    open ("Fake Out A", "Fake In A");
    make_selector();
    // Goes through the manager and not through the boxes, as a change from outside the panel
    // would.
    open ("Fake Out B", "Fake In B", 96000.0, 64);
    pump();
    EXPECT_EQ (panel().getOutputBox()->getText(), "Fake Out B");
    EXPECT_EQ (panel().getInputBox()->getText(), "Fake In B");
    EXPECT_EQ (panel().getSampleRateBox()->getText(), "96 kHz");
}

namespace
{
// Lists the output devices its last scan found, as JACK's and ALSA's types do.
class Scanned_device_type : public Fake_audio_device_type
{
public:
    void scanForDevices() override
    {
        Fake_audio_device_type::scanForDevices();
        // Output names are copied at scan time, so a name added to the facts later stays hidden
        // until the next scan. Input names are read straight from the facts.
        found_outputs = facts.output_names;
    }
    juce::StringArray getDeviceNames (bool inputs) const override { return inputs ? facts.input_names : found_outputs; }

    juce::StringArray found_outputs;
};
} // namespace

// At start-up the window is built right after the device opened from a scan, and a JACK scan
// is a client of its own on the server: the panel lists that scan at first and makes its own
// one turn of the message loop later, which lists a device that appeared meanwhile.
TEST_F (Device_selector, the_panel_scans_its_type_once_after_it_is_built_and_lists_what_the_scan_finds)
{
    auto owned = std::make_unique<Scanned_device_type>();
    auto& type = *owned;
    devices.addAudioDeviceType (std::move (owned));
    open ("Fake Out A", "Fake In A");
    // Opening the device may already have scanned, so the test compares with this count and not
    // with zero.
    const auto scans = type.scans;
    type.facts.output_names.add ("Fake Out C");

    make_selector();
    EXPECT_EQ (type.scans, scans);
    EXPECT_EQ (items (*panel().getOutputBox()), (std::vector<juce::String>{"Fake Out A", "Fake Out B", "<< NONE >>"}));

    orvn_test::pump_until ([&] { return type.scans > scans; });
    // The wait ends at the first new scan; this further pump gives a second one the chance to run
    // and break the exact count below.
    pump();
    EXPECT_EQ (type.scans, scans + 1);
    EXPECT_EQ (items (*panel().getOutputBox()),
               (std::vector<juce::String>{"Fake Out A", "Fake Out B", "Fake Out C", "<< NONE >>"}));
    EXPECT_EQ (panel().getOutputBox()->getText(), "Fake Out A");
}
