#pragma once

#include <juce_core/juce_core.h>

#include <gen-cpp/orvane_types.h>

namespace juce
{
class AudioDeviceManager;
}

namespace zk::orvane::model
{
// Opens every input of the current device and exactly the outputs that the
// setup's speakers use (negative channels are skipped), with the device's default
// channel choice switched off. Only when that differs from the device manager's
// current setup is the new setup applied (as the chosen device) and the manager's
// change message sent synchronously, so its listeners have run when this returns.
// A device that refuses the configuration is not reported here: callers see it in
// the manager's state and change messages. Message thread only.
void apply_audio_device_setup_for_speaker_setup (juce::AudioDeviceManager& device_manager, const Speaker_setup& setup);

// The outputs the setup's speakers use, as the device channel bits the apply above asks for.
juce::BigInteger output_channels_for_speaker_setup (const Speaker_setup& setup);
} // namespace zk::orvane::model
