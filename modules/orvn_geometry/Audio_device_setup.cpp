#include "Audio_device_setup.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace zk::orvane::model
{
void apply_audio_device_setup_for_speaker_setup (juce::AudioDeviceManager& device_manager, const Speaker_setup& setup)
{
    auto wanted = device_manager.getAudioDeviceSetup();

    if (auto* device = device_manager.getCurrentAudioDevice())
        wanted.inputChannels.setRange (0, device->getInputChannelNames().size(), true);

    wanted.outputChannels = output_channels_for_speaker_setup (setup);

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
    for (const auto& group : setup.groups)
        for (const auto& speaker : group.speakers)
            if (speaker.output_channel >= 0)
                outputs.setBit (speaker.output_channel);
    return outputs;
}
} // namespace zk::orvane::model
