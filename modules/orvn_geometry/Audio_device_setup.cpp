/*
 * Turns a speaker setup into a mask of device channels and puts such a mask into effect on the
 * device manager; the capacity check compares counts alone and changes nothing.
 */
#include "Audio_device_setup.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include "Speaker_setup_queries.h"

namespace zk::orvane::model
{
void apply_audio_device_outputs (juce::AudioDeviceManager& device_manager, const juce::BigInteger& outputs)
{
    // Starting from the current setup keeps the device names, sample rate and buffer size as they
    // are.
    auto wanted = device_manager.getAudioDeviceSetup();

    if (auto* device = device_manager.getCurrentAudioDevice())
        wanted.inputChannels.setRange (0, device->getInputChannelNames().size(), true);

    wanted.outputChannels = outputs;

    // While these flags are set, JUCE replaces the masks with its default channels.
    wanted.useDefaultInputChannels = false;
    wanted.useDefaultOutputChannels = false;

    if (wanted == device_manager.getAudioDeviceSetup())
        return;

    device_manager.setAudioDeviceSetup (wanted, true);
    device_manager.sendSynchronousChangeMessage();
}

juce::BigInteger output_channels_for_speaker_setup (const Speaker_setup& setup)
{
    juce::BigInteger outputs;
    // Channels 0, 2, -1 and 2 give bits 0 and 2: speakers sharing an output share its bit.
    for (const auto& group : setup.groups)
        for (const auto& speaker : group.speakers)
            if (speaker.output_channel >= 0)
                outputs.setBit (speaker.output_channel);
    return outputs;
}

bool device_has_outputs_for (juce::AudioIODevice& device, const Speaker_setup& setup)
{
    return static_cast<std::size_t> (device.getOutputChannelNames().size()) >= get_required_channel_count (setup);
}
} // namespace zk::orvane::model
