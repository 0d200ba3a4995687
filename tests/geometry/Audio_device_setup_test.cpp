/*
 * Checks that a speaker setup is turned into the set of output channels to open and applied to a
 * JUCE device manager, using a dummy device with four inputs and eight outputs. The fixture opens
 * the device and counts change messages; each test then applies a setup and compares the manager's
 * channels and the count. Because the manager also posts messages asynchronously, the fixture runs
 * the message loop and resets the count before a test measures anything.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Dummy_audio_device_type.h"
#include "Standard_layouts.h"
#include "orvn_geometry/Audio_device_setup.h"
#include "orvn_geometry/Speaker_setup_queries.h"

namespace
{
using namespace zk::orvane::model;
using standard_layouts::speaker_at;

class Change_counter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

class Audio_device_setup : public testing::Test
{
protected:
    // Opens only two of the eight outputs, so that applying a setup has something to change. The
    // listener is added last, and settle then drops the messages that opening the device left
    // behind.
    void SetUp() override
    {
        manager.addAudioDeviceType (std::make_unique<Dummy_audio_device_type> (4, 8));
        manager.setCurrentAudioDeviceType ("Dummy", true);
        ASSERT_TRUE (manager.initialise (4, 2, nullptr, false).isEmpty());
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        manager.addChangeListener (&changes);
        settle();
    }

    // Members are destroyed in reverse order, so changes would go before manager; without this the
    // manager would be left with a dangling listener.
    void TearDown() override { manager.removeChangeListener (&changes); }

    // Delivers the change messages the device manager posted asynchronously.
    void settle()
    {
        // Runs the loop for 20 ms so that pending messages arrive now, then forgets them. Without
        // this a late message from an earlier step would be counted as the effect of the next
        // call.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        changes.count = 0;
    }

    // Ordinary speakers and direct outputs go into separate groups, so a test can check that the
    // channels of both are opened.
    static Speaker_setup setup_on (std::vector<int> speaker_channels, std::vector<int> direct_channels = {})
    {
        Speaker_setup setup;
        for (const auto channel : speaker_channels)
            setup.groups[Speaker_type::SPEAKER].speakers.push_back (speaker_at ("s", channel, 0, 0, channel));
        for (const auto channel : direct_channels)
            setup.groups[Speaker_type::DIRECT].speakers.push_back (speaker_at ("d", channel, 0, 0, channel));
        return setup;
    }

    static juce::BigInteger bits (std::initializer_list<int> set)
    {
        juce::BigInteger value;
        for (const auto bit : set)
            value.setBit (bit);
        return value;
    }

    juce::AudioDeviceManager manager;
    Change_counter changes;
};

TEST_F (Audio_device_setup, opens_all_inputs_and_exactly_the_speaker_outputs)
{
    // The speaker with channel -1 has no output and adds no bit, which leaves 0, 1 and 5, joined
    // by the direct output 6.
    apply_audio_device_outputs (manager, output_channels_for_speaker_setup (setup_on ({0, 1, 5, -1}, {6})));

    EXPECT_GE (changes.count, 1) << "listeners run before the call returns";
    const auto now = manager.getAudioDeviceSetup();
    EXPECT_EQ (now.outputChannels, bits ({0, 1, 5, 6}));
    EXPECT_EQ (now.inputChannels, bits ({0, 1, 2, 3}));
    EXPECT_FALSE (now.useDefaultInputChannels);
    EXPECT_FALSE (now.useDefaultOutputChannels);
    // The manager's setup is only what was asked for; this checks that the device itself was
    // opened with it.
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels(), bits ({0, 1, 5, 6}));
}

TEST_F (Audio_device_setup, applying_the_same_setup_again_changes_nothing)
{
    const auto setup = setup_on ({0, 1, 2, 3});
    apply_audio_device_outputs (manager, output_channels_for_speaker_setup (setup));
    settle();
    const auto before = manager.getAudioDeviceSetup();

    apply_audio_device_outputs (manager, output_channels_for_speaker_setup (setup));
    EXPECT_EQ (changes.count, 0);
    // The count is checked before and after the loop runs, since a change could be reported within
    // the call or by a message posted for later.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (manager.getAudioDeviceSetup(), before);
}

TEST_F (Audio_device_setup, changed_channels_are_applied)
{
    // Starts from another applied layout, so the move to outputs 2 and 3 must also close channels
    // that were open.
    apply_audio_device_outputs (manager, output_channels_for_speaker_setup (get_default_speaker_setup()));
    settle();
    apply_audio_device_outputs (manager, output_channels_for_speaker_setup (setup_on ({2, 3})));
    EXPECT_GE (changes.count, 1);
    EXPECT_EQ (manager.getAudioDeviceSetup().outputChannels, bits ({2, 3}));
}
} // namespace
