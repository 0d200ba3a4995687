/*
 * Applies a speaker setup to the device manager first and to the processor second, with one flag
 * raised during both ways of doing so. A setup that arrives without a running device is parked in
 * a single slot, and device_appeared() later sends it back through setSpeakerSetup(). With nothing
 * parked, the processor's own state is read out and applied again.
 */
#include "Setup_applier.h"

#include <iostream>

#include "DSP/Geometry/Audio_device_setup.h"
#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "Device_opener.h"
#include "orvn_model/Model_serialisation.h"

namespace model = zk::orvane::model;

Setup_applier::Setup_applier (juce::AudioDeviceManager& device_manager_, OrvaneAudioProcessor& processor_)
    : device_manager (device_manager_), processor (processor_)
{
}

void Setup_applier::setSpeakerSetup (const model::Speaker_setup& setup)
{
    if (!Device_opener::has_running_device (device_manager))
    {
        // There is one slot, so a later request replaces an earlier one that is still waiting.
        waiting = setup;
        std::clog << "No audio device: the speaker setup is applied once one opens" << std::endl;
        return;
    }
    // A setup parked earlier is outdated now and must not replace this one when a device next
    // appears.
    waiting.reset();
    const juce::ScopedValueSetter<bool> applying (isApplyingSpeakerSetup, true);
    model::apply_audio_device_setup_for_speaker_setup (device_manager, setup);
    const auto bytes = model::to_string (setup);
    processor.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
}

void Setup_applier::device_appeared()
{
    if (!waiting)
    {
        device_changed();
        return;
    }
    // Taken out first: applying it empties the slot it would otherwise be read from.
    const auto setup = std::move (*waiting);
    // Moving the value out leaves the optional engaged, hence the reset. It comes before the call
    // because setSpeakerSetup() fills the slot again if the device has gone meanwhile.
    waiting.reset();
    setSpeakerSetup (setup);
}

bool Setup_applier::device_changed()
{
    if (isApplyingSpeakerSetup || Device_opener::probingForDevice)
        return false;
    // A device that stopped (a JACK server gone) has no outputs to take the setup; the retry
    // applies it again once the device runs.
    if (!Device_opener::has_running_device (device_manager))
        return false;

    const juce::ScopedValueSetter<bool> applying (isApplyingSpeakerSetup, true);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    model::Speaker_setup setup;
    try
    {
        setup = model::from_memory<model::Speaker_setup> (static_cast<const uint8_t*> (state.getData()),
                                                          static_cast<uint32_t> (state.getSize()));
    }
    catch (const std::exception&)
    {
        // State that cannot be parsed is given up here, before the device or the processor is
        // touched.
        return false;
    }
    model::apply_audio_device_setup_for_speaker_setup (device_manager, setup);
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    return true;
}
