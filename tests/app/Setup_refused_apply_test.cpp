/*
 * Presses the real APPLY button and follows the setup to the applier, the processor and the stored
 * settings. The device starts with two outputs and is handed a nine-speaker setup, which must be
 * refused once with a warning, stay on the page and leave the stored state alone. The device then
 * gets sixteen outputs, after which the same setup must go through. Clicks and device changes are
 * handled by the message loop, so the test pumps it until a condition holds before it checks.
 */
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "App/Device_outputs.h"
#include "App/Processor_player.h"
#include "App/Setup_applier.h"
#include "Patchable_device.h"
#include "UI/MainComponent.h"
#include "UI/Setup/SetupComponent.h"
#include "common/Log_capture.h"
#include "processor/Processor_fixture.h"
#include "ui/Message_loop.h"

// The SPEAKERS page in the main component over the program's own applier, processor and a
// device whose outputs change: a setup the device cannot take is refused without losing it.
namespace refused_apply_test
{
using namespace processor_test;
using app_test::Patchable_device;
using app_test::Patchable_device_type;

// The application as the pages see it: APPLY goes to the applier, as in the program.
struct Applying_application : Application_services
{
    // Does nothing, so the change in the stored state checked at the end cannot come from this
    // call.
    void saveApplicationState() override {}
    zk::Alert_notifier& alerts() override { return recorded; }
    juce::AudioDeviceManager* getAudioDeviceManager() override { return devices; }
    void setSpeakerSetup (const model::Speaker_setup& setup) override { applier->setSpeakerSetup (setup); }

    // Both pointers are filled in SetUp before the main component is built, since the overrides
    // use them as they are.
    Setup_applier* applier = nullptr;
    juce::AudioDeviceManager* devices = nullptr;
    Recorded_alerts recorded;
};

struct Change_forwarder : juce::ChangeListener
{
    Setup_applier* applier = nullptr;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { applier->device_changed(); }
};

// Eight speakers in a ring at two heights and a subwoofer: nine outputs.
model::Speaker_setup ring()
{
    // Even with no channels the setup must bring at least two groups: the ring goes into the first
    // and the subwoofer into the second.
    auto setup = make_setup ({});
    for (int i = 0; i < 8; ++i)
    {
        // Speaker 0 stands at (0, 1, -2) and speaker 2, a quarter turn on, at about (2, 1, 0).
        // Even speakers are 1.0 high and odd ones 2.0.
        const double angle = i * juce::MathConstants<double>::twoPi / 8.0;
        auto s = speaker ("Ring " + std::to_string (i + 1), i);
        s.position = at (2.0 * std::sin (angle), i % 2 == 0 ? 1.0 : 2.0, -2.0 * std::cos (angle));
        setup.groups[0].speakers.push_back (s);
    }
    setup.groups[1].speakers.push_back (speaker ("Sub", 8));
    return setup;
}

bool pump_until (const std::function<bool()>& condition)
{
    // At most 3000 rounds of 10 ms, about 30 seconds, ending as soon as the condition holds.
    for (int i = 0; i < 3000 && !condition(); ++i)
        orvn_test::pump (10);
    return condition();
}

class Refused_apply : public Processor_fixture
{
protected:
    void SetUp() override
    {
        make();
        player.setProcessor (processor.get());
        devices.addAudioCallback (&player);
        devices.addAudioDeviceType (std::make_unique<Patchable_device_type>());
        ASSERT_EQ (devices.initialise (4, 8, nullptr, true), "");
        applier = std::make_unique<Setup_applier> (devices, *processor, outputs, [] { return false; });
        forwarder.applier = applier.get();
        devices.addChangeListener (&forwarder);
        application.applier = applier.get();
        application.devices = &devices;
        // Cut to two outputs before the first setup, so that the two speakers fit and the nine do
        // not.
        device().change_format (48000.0, 256, 4, 2);
        // Lets the format change be handled before a setup is given.
        orvn_test::pump (50);
        applier->setSpeakerSetup (make_setup ({0, 1}));
        main = std::make_unique<MainComponent> (application, *processor);
        main->setSize (1400, 900);
        main->notifysetupChanged();
    }

    void TearDown() override
    {
        // The main component goes first: it refers to the application, whose applier is destroyed
        // below.
        main.reset();
        devices.removeChangeListener (&forwarder);
        applier.reset();
        devices.closeAudioDevice();
        devices.removeAudioCallback (&player);
        player.setProcessor (nullptr);
        Processor_fixture::TearDown();
    }

    Patchable_device& device() { return *dynamic_cast<Patchable_device*> (devices.getCurrentAudioDevice()); }
    SetupComponent& page() { return *main->findPage<SetupComponent>(); }

    orvn_test::Temporary_settings temporary;
    Processor_player player;
    juce::AudioDeviceManager devices;
    Device_outputs outputs{nullptr, {}};
    std::unique_ptr<Setup_applier> applier;
    Change_forwarder forwarder;
    Applying_application application;
    std::unique_ptr<MainComponent> main;
};

TEST_F (Refused_apply, keeps_the_edited_setup_and_applies_it_once_the_device_has_the_outputs)
{
    ASSERT_EQ (page().getTableModel().rows.size(), 2u);
    // Kept as it is before the edit, to compare with after the refusal and after the accepted
    // apply.
    const auto stored_before = zk::AppProperties::getInstance()->getUserSettings()->getValue ("processor_state");
    const auto built = ring();
    // What the user built in the table.
    page().setSpeakerSetup (built);
    // The page finds nine speakers valid and leaves APPLY enabled although the device has two
    // outputs; the refusal comes after the press.
    ASSERT_TRUE (page().isSetupValid());
    ASSERT_TRUE (page().getApplyButton().isEnabled());

    Stream_capture log;
    page().getApplyButton().triggerClick();
    // The click is handled by a later message, so the warning has to be waited for. It is read
    // from the fixture's alerts, not from the application's own recorder.
    ASSERT_TRUE (pump_until ([&] { return !alerts->warnings.empty(); }));
    EXPECT_EQ (alerts->warnings[0].second,
               "failed to load state: Not enough output channels. Please chose another device.");
    // Leaves time for a repeated refusal to be logged, so that the count of one below means
    // something.
    orvn_test::pump (100);
    EXPECT_EQ (log.count_containing ("needs 9 output channels; the device has 2"), 1u) << log.text();
    EXPECT_EQ (page().shown_setup(), built) << "the edits stay";
    EXPECT_EQ (page().getTableModel().rows.size(), 9u);
    EXPECT_FALSE (page().getApplyButton().isEnabled()) << "the device still lacks the outputs";
    // A picture is written when the variable names a folder; unset or empty, the step is skipped.
    if (const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0')
    {
        juce::FileOutputStream out (juce::File (folder).getChildFile ("speakers-refused-apply.png"));
        // JUCE opens an existing file for appending, so the stream is rewound and truncated or an
        // old picture would stay in front of the new one.
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
            juce::PNGImageFormat().writeImageToStream (
                page().createComponentSnapshot (page().getLocalBounds(), true, 1.0f), out);
    }
    EXPECT_EQ (zk::AppProperties::getInstance()->getUserSettings()->getValue ("processor_state"), stored_before)
        << "a refused setup is not stored";

    // A device with sixteen outputs takes the place of the old one.
    device().change_format (48000.0, 256, 4, 16);
    // Nothing is edited or pressed here: the device change alone must enable the button again.
    ASSERT_TRUE (pump_until ([&] { return page().getApplyButton().isEnabled(); }));
    EXPECT_EQ (page().shown_setup(), built);
    page().getApplyButton().triggerClick();
    ASSERT_TRUE (pump_until ([&] { return state() == bytes_of (built); }));
    orvn_test::pump (100);
    // Still just the warning of the first attempt, so the second apply raised none.
    EXPECT_EQ (alerts->warnings.size(), 1u);
    EXPECT_EQ (page().shown_setup(), built);
    EXPECT_NE (zk::AppProperties::getInstance()->getUserSettings()->getValue ("processor_state"), stored_before);
}
} // namespace refused_apply_test
