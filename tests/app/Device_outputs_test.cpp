#include <gtest/gtest.h>

#include <optional>

#include "App/Device_outputs.h"
#include "Patchable_device.h"

namespace
{
juce::BigInteger bits (const char* text)
{
    juce::BigInteger value;
    value.parseString (text, 2);
    return value;
}

std::unique_ptr<juce::XmlElement> stored_choice (const char* outputs)
{
    if (outputs == nullptr)
        return nullptr;
    auto choice = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    choice->setAttribute ("deviceType", "Patchable");
    choice->setAttribute ("audioOutputDeviceName", "system");
    choice->setAttribute ("audioDeviceOutChans", outputs);
    return choice;
}

// A running device with `count` outputs, of which `linked` have a link.
struct Device
{
    Device (int count, const char* linked)
    {
        device.change_format (48000.0, 256, 4, count);
        device.open (bits ("1111"), bits (linked), 48000.0, 256);
    }
    app_test::Patchable_device device{[] {}};
};

struct Outputs_case
{
    const char* name;
    const char* chosen; // the stored choice's outputs, none on a first run
    const char* setup;  // those of the setup the program starts with
    int device_outputs;
    const char* linked;
    const char* wanted;
    bool active;
    int missing;
};

class Device_outputs_test : public testing::TestWithParam<Outputs_case>
{
};
} // namespace

TEST_P (Device_outputs_test, wants_the_choice_and_the_setup_and_judges_a_device_on_the_outputs_it_has)
{
    const auto& c = GetParam();
    const auto choice = stored_choice (c.chosen);
    const Device_outputs outputs (choice.get(), bits (c.setup));
    Device device (c.device_outputs, c.linked);

    EXPECT_EQ (outputs.wanted(), bits (c.wanted)) << outputs.wanted().toString (2);
    EXPECT_EQ (outputs.are_active_on (device.device), c.active);
    EXPECT_EQ (outputs.missing_on (device.device), c.missing);
    if (choice != nullptr)
    {
        EXPECT_EQ (outputs.to_open (*choice)->getStringAttribute ("audioDeviceOutChans"), juce::String (c.wanted));
    }
}

// Bits are written highest first, as the stored choice writes them.
INSTANTIATE_TEST_SUITE_P (
    Device_outputs,
    Device_outputs_test,
    testing::Values (
        // A device smaller than the one chosen at the last show is judged on the two it has.
        Outputs_case{"smaller_device", "11111111", "11111111", 2, "11", "11111111", true, 6},
        Outputs_case{"smaller_device_one_unlinked", "11111111", "11111111", 2, "01", "11111111", false, 6},
        // A server still registering its ports: fewer than wanted so far, then all of them.
        Outputs_case{"growing_server_so_far", "11111111", "11", 4, "1111", "11111111", true, 4},
        Outputs_case{"growing_server_complete", "11111111", "11", 8, "11111111", "11111111", true, 0},
        Outputs_case{"growing_server_not_yet_linked", "11111111", "11", 8, "1111", "11111111", false, 0},
        // The setup's outputs are wanted beside those chosen: a choice of two does not take a
        // device that has not linked the setup's third and fourth.
        Outputs_case{"chosen_fewer_than_the_setup", "11", "1111", 8, "11", "1111", false, 0},
        Outputs_case{"stored_choice_or_setup", "110000", "11", 8, "110011", "110011", true, 0},
        Outputs_case{"no_choice_the_setup", nullptr, "11", 8, "11", "11", true, 0},
        Outputs_case{"no_outputs_at_all", nullptr, "11", 8, "0", "11", false, 0},
        Outputs_case{"nothing_wanted_any_device", nullptr, "0", 2, "11", "0", true, 0}),
    [] (const testing::TestParamInfo<Outputs_case>& info) { return std::string (info.param.name); });

// While a setup is applied its outputs alone are wanted; afterwards they replace the setup
// the program started with, beside the choice. The running device becomes the choice, with
// the outputs its engine was started on.
TEST (Device_outputs, an_apply_and_the_running_device_change_what_is_wanted)
{
    const auto choice = stored_choice ("1100");
    Device_outputs outputs (choice.get(), bits ("11"));
    {
        const auto applying = outputs.applying (bits ("111"));
        EXPECT_TRUE (outputs.is_applying());
        EXPECT_EQ (outputs.wanted(), bits ("111"));
    }
    EXPECT_FALSE (outputs.is_applying());
    EXPECT_EQ (outputs.wanted(), bits ("1111"));

    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<app_test::Patchable_device_type>());
    EXPECT_EQ (outputs.adopt_running_choice (devices, bits ("1")), nullptr) << "no device runs";
    EXPECT_EQ (outputs.wanted(), bits ("1111")) << "and the choice stays";

    ASSERT_EQ (devices.initialise (4, 8, nullptr, true), "");
    auto setup = devices.getAudioDeviceSetup();
    setup.outputChannels = bits ("11");
    setup.useDefaultOutputChannels = false;
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
    const auto adopted = outputs.adopt_running_choice (devices, bits ("100"));
    ASSERT_NE (adopted, nullptr);
    EXPECT_EQ (adopted->getStringAttribute ("audioDeviceOutChans"), "111");
    EXPECT_EQ (outputs.wanted(), bits ("111")) << "the choice is the running device's now";
    devices.closeAudioDevice();
}

// A device smaller than the one chosen at the last show keeps the outputs it lacks chosen, so
// the next start on the larger one asks for them again; on a device that has them, the
// outputs chosen are those the device runs with.
TEST (Device_outputs, a_smaller_device_keeps_the_outputs_it_lacks_chosen)
{
    const auto choice = stored_choice ("11111111");
    Device_outputs outputs (choice.get(), bits ("11"));
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<app_test::Patchable_device_type>());
    ASSERT_EQ (devices.initialise (4, 8, nullptr, true), "");
    auto setup = devices.getAudioDeviceSetup();
    setup.outputChannels = bits ("11");
    setup.useDefaultOutputChannels = false;
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
    auto& device = dynamic_cast<app_test::Patchable_device&> (*devices.getCurrentAudioDevice());

    device.change_format (48000.0, 256, 4, 2);
    auto adopted = outputs.adopt_running_choice (devices, bits ("11"));
    ASSERT_NE (adopted, nullptr);
    EXPECT_EQ (adopted->getStringAttribute ("audioDeviceOutChans"), "11111111");

    device.change_format (48000.0, 256, 4, 8);
    adopted = outputs.adopt_running_choice (devices, bits ("11"));
    ASSERT_NE (adopted, nullptr);
    EXPECT_EQ (adopted->getStringAttribute ("audioDeviceOutChans"), "11");
    devices.closeAudioDevice();
}
