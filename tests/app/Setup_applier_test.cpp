#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "Device_opener.h"
#include "Setup_applier.h"
#include "geometry/Dummy_audio_device_type.h"
#include "processor/Processor_fixture.h"

namespace
{
using namespace processor_test;

// Calls the applier for every change of the device manager, as the application does.
struct Change_forwarder : juce::ChangeListener
{
    Setup_applier* applier = nullptr;
    int notifications = 0;
    int applied = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        ++notifications;
        if (applier->device_changed())
            ++applied;
    }
};

class Setup_applier_test : public Processor_fixture
{
protected:
    void SetUp() override
    {
        make();
        player.setProcessor (processor.get());
        devices.addAudioCallback (&player);
        devices.addAudioDeviceType (std::make_unique<Dummy_audio_device_type> (4, 8));
        ASSERT_EQ (devices.initialise (4, 8, nullptr, true), "");
        applier = std::make_unique<Setup_applier> (devices, *processor);
        forwarder.applier = applier.get();
        devices.addChangeListener (&forwarder);
    }

    void TearDown() override
    {
        devices.removeChangeListener (&forwarder);
        applier.reset();
        devices.closeAudioDevice();
        devices.removeAudioCallback (&player);
        player.setProcessor (nullptr);
        Processor_fixture::TearDown();
    }

    int active_outputs() { return devices.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(); }

    orvn_test::Temporary_settings temporary;
    juce::AudioProcessorPlayer player{false};
    juce::AudioDeviceManager devices;
    std::unique_ptr<Setup_applier> applier;
    Change_forwarder forwarder;
};
} // namespace

TEST_F (Setup_applier_test, a_setup_reaches_the_device_first_and_its_own_notification_does_not_apply_again)
{
    const auto setup = make_setup ({0, 1, 2, 5});
    applier->setSpeakerSetup (setup);
    EXPECT_EQ (state(), bytes_of (setup));
    EXPECT_EQ (active_outputs(), 4);
    EXPECT_GE (forwarder.notifications, 1);
    EXPECT_EQ (forwarder.applied, 0);
    EXPECT_FALSE (applier->is_applying());
}

TEST_F (Setup_applier_test, a_device_change_applies_the_current_setup_once_unless_a_probe_caused_it)
{
    applier->setSpeakerSetup (make_setup ({0, 1}));
    const auto before = forwarder.applied;

    Device_opener::probingForDevice = true;
    EXPECT_FALSE (applier->device_changed());
    Device_opener::probingForDevice = false;

    // Another block size: the setup is applied to the device again and the processor rebuilt.
    auto setup = devices.getAudioDeviceSetup();
    devices.setAudioDeviceSetup (setup, true);
    EXPECT_TRUE (applier->device_changed());
    EXPECT_EQ (forwarder.applied, before);
    EXPECT_EQ (active_outputs(), 2);
    EXPECT_EQ (state(), bytes_of (make_setup ({0, 1})));

    // A device that stopped takes no setup: it has no outputs for one.
    devices.getCurrentAudioDevice()->stop();
    EXPECT_FALSE (applier->device_changed());
    EXPECT_EQ (state(), bytes_of (make_setup ({0, 1})));
}

TEST_F (Setup_applier_test, a_setup_given_without_a_device_waits_for_it_and_is_applied_when_it_opens)
{
    applier->setSpeakerSetup (make_setup ({0, 1}));
    devices.closeAudioDevice();
    const auto waiting = make_setup ({0, 1, 2});
    applier->setSpeakerSetup (waiting);
    EXPECT_EQ (state(), bytes_of (make_setup ({0, 1}))) << "a processor without a device keeps its setup";

    devices.restartLastAudioDevice();
    applier->device_appeared();
    EXPECT_EQ (state(), bytes_of (waiting));
    EXPECT_EQ (active_outputs(), 3);
}
