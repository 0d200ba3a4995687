/*
 * Drives a Setup_applier against a real juce::AudioDeviceManager whose device can be stopped,
 * relinked or given another format by the test. A setup goes in through setSpeakerSetup; the tests
 * then compare what the processor holds, through state(), and which outputs the device has active.
 * Changes of the device come back through a forwarder that calls device_changed() and counts how
 * often it applied something. Because the manager's announcements arrive as messages, a test runs
 * deliver() before it takes a count and again after the change it examines.
 */
#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "App/Device_opener.h"
#include "App/Device_outputs.h"
#include "App/Processor_player.h"
#include "App/Setup_applier.h"
#include "Patchable_device.h"
#include "processor/Processor_fixture.h"

namespace
{
using namespace processor_test;
using app_test::Patchable_device;
using app_test::Patchable_device_type;

// Calls the applier for every change of the device manager, as the application does.
struct Change_forwarder : juce::ChangeListener
{
    // Set in SetUp before the forwarder is registered; the callback uses it without a null check.
    Setup_applier* applier = nullptr;
    int notifications = 0;
    int applied = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        ++notifications;
        // Counted apart from notifications, so a test can tell a change that was announced but led
        // to nothing from one that was never announced.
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
        devices.addAudioDeviceType (std::make_unique<Patchable_device_type>());
        // Asks for up to 4 inputs and 8 outputs, with no saved state and the default device as
        // fallback. An empty string means success; after a failure here gtest skips the test body
        // but still runs TearDown.
        ASSERT_EQ (devices.initialise (4, 8, nullptr, true), "");
        // The callback reads the flag at each call, so a test can play a device probe by switching
        // opening on and off.
        applier = std::make_unique<Setup_applier> (devices, *processor, outputs, [this] { return opening; });
        forwarder.applier = applier.get();
        devices.addChangeListener (&forwarder);
    }

    void TearDown() override
    {
        // The listener goes first: the forwarder holds a plain pointer to the applier, which the
        // next line destroys.
        devices.removeChangeListener (&forwarder);
        applier.reset();
        devices.closeAudioDevice();
        devices.removeAudioCallback (&player);
        // The player lets go of the processor before the base fixture's own TearDown runs.
        player.setProcessor (nullptr);
        Processor_fixture::TearDown();
    }

    int active_outputs() { return devices.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(); }
    // Needs an open device of this type, since the cast is not checked. It is looked up at each
    // call because the manager owns the device and may replace it.
    Patchable_device& device() { return *dynamic_cast<Patchable_device*> (devices.getCurrentAudioDevice()); }
    // The device manager's own announcements arrive as messages.
    static void deliver() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

    orvn_test::Temporary_settings temporary;
    Processor_player player;
    juce::AudioDeviceManager devices;
    // Declared before the applier, which is given a reference to it, so it is destroyed after it.
    Device_outputs outputs{nullptr, {}};
    bool opening = false;
    std::unique_ptr<Setup_applier> applier;
    Change_forwarder forwarder;
};
} // namespace

TEST_F (Setup_applier_test, a_setup_reaches_the_device_first_and_its_own_notification_does_not_apply_again)
{
    // The gap is deliberate: channels 0, 1, 2 and 5 must give four active outputs, not the six
    // from 0 to 5.
    const auto setup = make_setup ({0, 1, 2, 5});
    applier->setSpeakerSetup (setup);
    EXPECT_EQ (state(), bytes_of (setup));
    EXPECT_EQ (active_outputs(), 4);
    // No deliver() has run, so the notification came without the test's help, and applied shows
    // that it did not start a second apply.
    EXPECT_GE (forwarder.notifications, 1);
    EXPECT_EQ (forwarder.applied, 0);
    EXPECT_FALSE (outputs.is_applying());
}

TEST_F (Setup_applier_test, a_device_change_applies_the_current_setup_once_unless_a_probe_caused_it)
{
    applier->setSpeakerSetup (make_setup ({0, 1}));
    // Takes in the announcements left from SetUp and the first apply, so they do not count after
    // the next line.
    deliver();
    const auto before = forwarder.applied;

    // While the callback reports a probe, device_changed() must return false although the format
    // has changed.
    opening = true;
    device().change_format (48000.0, 128, 4, 8);
    EXPECT_FALSE (applier->device_changed());
    opening = false;

    // Another block size: the setup is applied to the device again and the processor rebuilt.
    device().change_format (48000.0, 512, 4, 8);
    // Called directly, so the forwarder does not count it. An unchanged count on the next line
    // then means that nothing else applied the setup a second time.
    EXPECT_TRUE (applier->device_changed());
    EXPECT_EQ (forwarder.applied, before);
    EXPECT_EQ (active_outputs(), 2);
    EXPECT_EQ (state(), bytes_of (make_setup ({0, 1})));

    // A device that stopped takes no setup: it has no outputs for one.
    devices.getCurrentAudioDevice()->stop();
    EXPECT_FALSE (applier->device_changed());
    EXPECT_EQ (state(), bytes_of (make_setup ({0, 1})));
}

// A patchbay's links belong to the user: re-opening the device for a change of links
// would undo them and link the system ports again.
TEST_F (Setup_applier_test, a_change_of_links_re_opens_nothing_and_applies_nothing)
{
    applier->setSpeakerSetup (make_setup ({0, 1}));
    deliver();
    const auto opens = device().opens;
    const auto applied = forwarder.applied;

    // The arguments are input or output, the channel, and linked or not. Input 2 is unlinked,
    // output 1 is unlinked and linked again, and output 5 is added, though the setup uses just 0
    // and 1.
    device().set_link (true, 2, false);
    device().set_link (false, 1, false);
    device().set_link (false, 1, true);
    device().set_link (false, 5, true);
    deliver();
    EXPECT_GE (forwarder.notifications, 1);
    EXPECT_EQ (forwarder.applied, applied);
    // A count of opens that stays put proves the device was not re-opened, which the link checks
    // below could not show alone.
    EXPECT_EQ (device().opens, opens);
    EXPECT_FALSE (devices.getCurrentAudioDevice()->getActiveInputChannels()[2]) << "the unlinked input stays unlinked";
    EXPECT_TRUE (devices.getCurrentAudioDevice()->getActiveOutputChannels()[5]) << "the user's extra link stays";
    EXPECT_EQ (state(), bytes_of (make_setup ({0, 1})));
}

struct Format_change
{
    // Becomes the last part of the test's name, so it may hold just letters, digits and
    // underscores.
    const char* name;
    double rate;
    int block;
    int inputs;
    int outputs;
};

class Setup_applier_format_test : public Setup_applier_test, public testing::WithParamInterface<Format_change>
{
};

TEST_P (Setup_applier_format_test, a_change_of_rate_block_size_or_channel_counts_applies_the_setup_once)
{
    applier->setSpeakerSetup (make_setup ({0, 1}));
    deliver();
    const auto applied = forwarder.applied;
    const auto& change = GetParam();
    device().change_format (change.rate, change.block, change.inputs, change.outputs);
    deliver();
    // Applying may itself change the device and be announced; exactly one more shows that this
    // does not start another round.
    EXPECT_EQ (forwarder.applied, applied + 1);
    EXPECT_EQ (active_outputs(), 2);
    EXPECT_EQ (state(), bytes_of (make_setup ({0, 1})));
}

// Each case departs in one value from 48000 Hz, blocks of 256, 4 inputs and 8 outputs, so a
// failure names the property that was missed.
INSTANTIATE_TEST_SUITE_P (Setup_applier_test,
                          Setup_applier_format_test,
                          testing::Values (Format_change{"rate", 44100.0, 256, 4, 8},
                                           Format_change{"block_size", 48000.0, 1024, 4, 8},
                                           Format_change{"inputs", 48000.0, 256, 6, 8},
                                           Format_change{"outputs", 48000.0, 256, 4, 12}),
                          [] (const testing::TestParamInfo<Format_change>& info)
                          { return std::string (info.param.name); });

// A device mid-restart may offer fewer outputs than the user's setup needs: the setup
// waits for it, and the settings never get the default the processor renders meanwhile.
TEST_F (Setup_applier_test, a_setup_the_device_cannot_take_yet_waits_and_is_never_replaced_by_the_default)
{
    // Channels 0 to 9 need ten outputs, and the device was opened with eight.
    const auto users = make_setup ({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    applier->setSpeakerSetup (users);
    deliver();
    EXPECT_FALSE (state() == bytes_of (users)) << "eight outputs cannot play ten speakers";
    // An empty result tells the caller that there is nothing to store while the setup waits.
    EXPECT_FALSE (applier->setup_to_store()) << "the stored setup stays";

    // Changes that bring no outputs leave it waiting, and nothing else is applied instead.
    device().set_link (true, 1, false);
    // The block size changes but the outputs stay at eight, still two short of ten.
    device().change_format (48000.0, 512, 4, 8);
    deliver();
    EXPECT_FALSE (applier->setup_to_store());
    EXPECT_FALSE (state() == bytes_of (users));

    // The device comes back with the outputs: the user's setup is taken.
    device().change_format (48000.0, 512, 4, 12);
    deliver();
    EXPECT_TRUE (state() == bytes_of (users));
    // Fatal on failure, because the next line dereferences the result.
    ASSERT_TRUE (applier->setup_to_store());
    EXPECT_TRUE (*applier->setup_to_store() == bytes_of (users));
}

TEST_F (Setup_applier_test, a_setup_given_without_a_device_waits_for_it_and_is_applied_when_it_opens)
{
    applier->setSpeakerSetup (make_setup ({0, 1}));
    devices.closeAudioDevice();
    // Three speakers against the two applied before, so the checks can tell the waiting setup from
    // the old one.
    const auto waiting = make_setup ({0, 1, 2});
    applier->setSpeakerSetup (waiting);
    EXPECT_EQ (state(), bytes_of (make_setup ({0, 1}))) << "a processor without a device keeps its setup";

    devices.restartLastAudioDevice();
    // Called by the test itself without deliver(), so the waiting setup must be applied within
    // this call or before it.
    applier->device_appeared();
    EXPECT_EQ (state(), bytes_of (waiting));
    EXPECT_EQ (active_outputs(), 3);
}
