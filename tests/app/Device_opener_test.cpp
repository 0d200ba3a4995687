#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "App/Device_opener.h"
#include "App/Device_outputs.h"
#include "Patchable_device.h"
#include "common/Log_capture.h"
#include "geometry/Fake_audio_device_type.h"

// libjack reports each failed attempt to reach a server; looked for once a second, the
// device must not fill the log with the same lines.
TEST (Device_opener, retries_without_a_jack_server_log_what_libjack_says_once)
{
    const juce::String unused_server = "orvn_absent_" + juce::String (static_cast<int> (getpid()));
    setenv ("JACK_DEFAULT_SERVER", unused_server.toRawUTF8(), 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (
        std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK()));
    const Device_outputs outputs (nullptr, {});
    Device_opener opener (devices, nullptr, outputs);

    Stream_capture log;
    EXPECT_FALSE (opener.try_opening());
    const auto first = log.count_containing ("JACK: ");
    EXPECT_GT (first, 0u) << log.text();
    for (int attempt = 0; attempt < 4; ++attempt)
        EXPECT_FALSE (opener.try_opening());
    EXPECT_EQ (log.count_containing ("JACK: "), first) << log.text();
    EXPECT_LE (log.lines().size(), first + 1) << log.text();
    unsetenv ("JACK_DEFAULT_SERVER");
    unsetenv ("JACK_NO_START_SERVER");
}

// Each attempt sees the devices there at the time, from one scan per type: a JACK scan is a
// client of its own on the server, and start-up waits for every one of them.
TEST (Device_opener, each_attempt_scans_every_type_once)
{
    juce::AudioDeviceManager devices;
    auto owned_first = std::make_unique<Fake_audio_device_type> ("First");
    auto owned_second = std::make_unique<Fake_audio_device_type> ("Second");
    auto& first = *owned_first;
    auto& second = *owned_second;
    first.facts.output_names.clear();
    first.facts.input_names.clear();
    second.facts.open_error = "unplugged";
    devices.addAudioDeviceType (std::move (owned_first));
    devices.addAudioDeviceType (std::move (owned_second));
    const Device_outputs outputs (nullptr, {});
    Device_opener opener (devices, nullptr, outputs);

    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        EXPECT_FALSE (opener.try_opening());
        EXPECT_EQ (first.scans, attempt);
        EXPECT_EQ (second.scans, attempt);
    }
    // A device plugged in meanwhile is taken at the next attempt.
    second.facts.open_error = {};
    EXPECT_TRUE (opener.try_opening());
    EXPECT_EQ (second.scans, 4);
    devices.closeAudioDevice();
}

namespace
{
// A server whose link to the first output comes late: the first opens of its device link every
// chosen channel but that one.
struct Late_first_output_type : app_test::Patchable_device_type
{
    int late_opens = 2;

    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        struct Device : app_test::Patchable_device
        {
            Device (Late_first_output_type& type_) : app_test::Patchable_device ([] {}), type (type_) {}
            juce::String open (const juce::BigInteger& in, const juce::BigInteger& out, double rate, int block) override
            {
                auto error = app_test::Patchable_device::open (in, out, rate, block);
                if (type.late_opens-- > 0)
                    set_link (false, 0, false);
                return error;
            }
            Late_first_output_type& type;
        };
        return new Device (*this);
    }
};
} // namespace

// A device let go for lacking an output leaves what it had linked in the manager's state; the
// next attempt still asks for the setup's outputs, and takes the device only once it has them.
TEST (Device_opener, a_device_let_go_for_a_missing_output_is_taken_only_with_every_output_of_the_setup)
{
    juce::AudioDeviceManager devices;
    auto type = std::make_unique<Late_first_output_type>();
    auto& late = *type;
    devices.addAudioDeviceType (std::move (type));
    juce::BigInteger setup_outputs;
    setup_outputs.setRange (0, 2, true);
    const Device_outputs outputs (nullptr, setup_outputs);
    Device_opener opener (devices, nullptr, outputs);

    EXPECT_FALSE (opener.try_opening());
    EXPECT_FALSE (opener.try_opening()) << "the first output is still missing";
    EXPECT_EQ (late.late_opens, 0);
    ASSERT_TRUE (opener.try_opening());
    auto* device = devices.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveOutputChannels() & setup_outputs, setup_outputs)
        << device->getActiveOutputChannels().toString (2);
}

namespace
{
// A server whose device has as many outputs as `outputs` says when it is opened.
struct Sized_server_type : app_test::Patchable_device_type
{
    int outputs = 8;

    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        auto* device = new app_test::Patchable_device ([] {});
        device->change_format (48000.0, 256, 4, outputs);
        return device;
    }
};
} // namespace

// The stored choice names eight outputs. A smaller interface at the next show, or a server
// restarted with fewer ports, is taken once two attempts in a row find the same count, and
// plays what it has; a server still registering its ports is waited for until it has them all.
TEST (Device_opener, a_device_with_fewer_outputs_than_chosen_is_taken_once_two_attempts_find_the_same_count)
{
    struct Step
    {
        int outputs;
        bool taken;
    };
    const std::vector<std::pair<const char*, std::vector<Step>>> cases{
        {"smaller device", {{2, false}, {2, true}}},
        {"server registering its ports", {{4, false}, {8, true}}},
        {"server growing twice", {{2, false}, {4, false}, {8, true}}},
        {"device with every output", {{8, true}}},
    };
    juce::BigInteger eight;
    eight.setRange (0, 8, true);
    for (const auto& [name, steps] : cases)
    {
        juce::AudioDeviceManager devices;
        auto owned = std::make_unique<Sized_server_type>();
        auto& server = *owned;
        devices.addAudioDeviceType (std::move (owned));
        auto saved = juce::parseXML (R"(<DEVICESETUP deviceType="Patchable" audioOutputDeviceName="system" )"
                                     R"(audioInputDeviceName="system" audioDeviceOutChans="11111111"/>)");
        const Device_outputs outputs (saved.get(), eight);
        Device_opener opener (devices, std::move (saved), outputs);
        for (const auto& step : steps)
        {
            server.outputs = step.outputs;
            EXPECT_EQ (opener.try_opening(), step.taken) << name << ", " << step.outputs << " outputs";
            if (!step.taken)
            {
                EXPECT_TRUE (opener.last_attempt_error().contains ("trying again")) << opener.last_attempt_error();
            }
        }
        auto* device = devices.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << name;
        EXPECT_EQ (device->getOutputChannelNames().size(), steps.back().outputs) << name;
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), steps.back().outputs) << name;
        devices.closeAudioDevice();
    }
}
