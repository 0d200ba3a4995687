// Program shell. The device: bringing it and the renderer to a speaker setup.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <juce_audio_devices/juce_audio_devices.h>

#include <gen-cpp/orvane_types.h>

class Device_outputs;
class OrvaneAudioProcessor;

// Brings the device and the processor to a speaker setup: the device first, so the
// processor is built for the outputs the setup needs. Applying a setup to the device
// notifies the device manager's listeners from inside the apply; those notifications
// must not apply it again.
class Setup_applier
{
public:
    // While a setup is applied, `outputs` has the device asked for the setup's outputs: a device
    // that starts then may not have reported their links yet. `device_opening` tells when the
    // program's own open of the device causes a change.
    Setup_applier (juce::AudioDeviceManager& device_manager,
                   OrvaneAudioProcessor& processor,
                   Device_outputs& outputs,
                   std::function<bool()> device_opening);

    // Without a running device the setup waits for one: a processor without outputs
    // would refuse it and the user's setup would be lost. So does a setup the device
    // cannot take yet (too few outputs while it restarts): the next device change tries again.
    void setSpeakerSetup (const zk::orvane::model::Speaker_setup& setup);

    // A device opened after a time without one: the setup asked for last is applied.
    void device_appeared();

    // The device manager announced a change. The setup is applied again only when the
    // device itself, its rate, its block size or its channel counts differ from those it
    // was last applied to, or when a waiting setup now finds the outputs it needs: a JACK
    // device announces every change of its links too, and re-opening it for one would undo
    // the user's routing.
    // Nothing is applied while an apply or the program's open causes the change. True when it applied.
    bool device_changed();

    // The setup to keep in the settings, in Thrift binary: the processor's once it has taken
    // the one asked for; none while that one still waits (the stored one stays), or before.
    std::optional<std::string> setup_to_store() const;

private:
    struct Device_format
    {
        const juce::AudioIODevice* device = nullptr;
        juce::String type, name;
        double sample_rate = 0.0;
        int block_size = 0;
        int inputs = 0;
        int outputs = 0;

        bool operator== (const Device_format&) const = default;
    };

    std::optional<Device_format> current_format() const;
    void apply (const zk::orvane::model::Speaker_setup& setup);
    bool could_take (const zk::orvane::model::Speaker_setup& setup) const;
    bool processor_holds (const zk::orvane::model::Speaker_setup& setup) const;
    std::optional<zk::orvane::model::Speaker_setup> processor_setup() const;

    juce::AudioDeviceManager& device_manager;
    OrvaneAudioProcessor& processor;
    Device_outputs& outputs;
    std::function<bool()> device_opening;
    std::optional<zk::orvane::model::Speaker_setup> waiting;
    std::optional<Device_format> applied_to;
};
