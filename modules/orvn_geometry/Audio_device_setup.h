#pragma once

#include <juce_core/juce_core.h>

#include <gen-cpp/orvane_types.h>

namespace juce
{
class AudioDeviceManager;
class AudioIODevice;
} // namespace juce

namespace zk::orvane::model
{
// Opens every input of the current device and exactly these outputs, with the device's
// default channel choice switched off. Only when that differs from the device manager's
// current setup is the new setup applied (as the chosen device) and the manager's change
// message sent synchronously, so its listeners have run when this returns. A device that
// refuses the configuration is not reported here: callers see it in the manager's state and
// change messages. Message thread only.
void apply_audio_device_outputs (juce::AudioDeviceManager& device_manager, const juce::BigInteger& outputs);

// The outputs the setup's speakers use, as device channel bits (negative channels are skipped).
juce::BigInteger output_channels_for_speaker_setup (const Speaker_setup& setup);

// Whether the device has as many outputs as the setup needs, counted as the renderer counts
// them: the answer the setup's apply and the setup page go by.
bool device_has_outputs_for (juce::AudioIODevice& device, const Speaker_setup& setup);
} // namespace zk::orvane::model
