#pragma once

#include <optional>

#include <juce_audio_devices/juce_audio_devices.h>

#include <gen-cpp/orvane_types.h>

class OrvaneAudioProcessor;

// Brings the device and the processor to a speaker setup: the device first, so the
// processor is built for the outputs the setup needs. Applying a setup to the device
// notifies the device manager's listeners from inside the apply; those notifications
// must not apply it again.
class Setup_applier
{
public:
    Setup_applier (juce::AudioDeviceManager& device_manager, OrvaneAudioProcessor& processor);

    // Without a running device the setup waits for one: a processor without outputs
    // would refuse it and the user's setup would be lost.
    void setSpeakerSetup (const zk::orvane::model::Speaker_setup& setup);

    // A device opened after a time without one: the setup asked for last is applied.
    void device_appeared();

    // The device changed (another device, rate, block size or channels): the current
    // setup is applied to it again unless an apply or a device probe caused the change.
    // True when it applied.
    bool device_changed();

    bool is_applying() const { return isApplyingSpeakerSetup; }

private:
    juce::AudioDeviceManager& device_manager;
    OrvaneAudioProcessor& processor;
    bool isApplyingSpeakerSetup = false;
    std::optional<zk::orvane::model::Speaker_setup> waiting;
};
