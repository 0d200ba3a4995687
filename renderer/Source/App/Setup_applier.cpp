// Program shell. The device: bringing it and the renderer to a speaker setup.

#include "Setup_applier.h"

#include <iostream>

#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "Device_opener.h"
#include "Device_outputs.h"
#include "orvn_geometry/Audio_device_setup.h"
#include "orvn_model/Model_serialisation.h"

namespace model = zk::orvane::model;

Setup_applier::Setup_applier (juce::AudioDeviceManager& device_manager_,
                              OrvaneAudioProcessor& processor_,
                              Device_outputs& outputs_,
                              std::function<bool()> device_opening_)
    : device_manager (device_manager_), processor (processor_), outputs (outputs_),
      device_opening (std::move (device_opening_))
{
}

void Setup_applier::setSpeakerSetup (const model::Speaker_setup& setup)
{
    if (!Device_opener::has_running_device (device_manager))
    {
        waiting = setup;
        std::clog << "No audio device: the speaker setup is applied once one opens" << std::endl;
        return;
    }
    apply (setup);
}

void Setup_applier::device_appeared()
{
    if (waiting)
    {
        // Copied first: applying it empties the slot it would otherwise be read from.
        const auto setup = *waiting;
        setSpeakerSetup (setup);
        return;
    }
    // A device opened anew has none of the setup's channel choices yet.
    applied_to.reset();
    device_changed();
}

bool Setup_applier::device_changed()
{
    if (outputs.is_applying() || device_opening())
        return false;
    // A device that stopped (a JACK server gone) has no outputs to take the setup; the retry
    // applies it again once the device runs.
    if (!Device_opener::has_running_device (device_manager))
        return false;
    if (applied_to == current_format() && !(waiting && could_take (*waiting)))
        return false;

    const auto setup = waiting ? waiting : processor_setup();
    if (!setup)
        return false;
    apply (*setup);
    return true;
}

void Setup_applier::apply (const model::Speaker_setup& setup)
{
    {
        const auto asking = outputs.applying (model::output_channels_for_speaker_setup (setup));
        model::apply_audio_device_outputs (device_manager, outputs.wanted());
        const auto bytes = model::to_string (setup);
        processor.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    }
    applied_to = current_format();
    if (processor_holds (setup))
    {
        waiting.reset();
        return;
    }
    // Refused (the processor has said why): the user's setup is kept, never replaced by what
    // the processor renders meanwhile, and the next change of the device tries it again.
    if (!waiting)
        std::clog << "The audio device cannot take the speaker setup now: it is applied again when the device changes"
                  << std::endl;
    waiting = setup;
}

bool Setup_applier::could_take (const model::Speaker_setup& setup) const
{
    auto* device = device_manager.getCurrentAudioDevice();
    return device != nullptr && model::device_has_outputs_for (*device, setup);
}

std::optional<model::Speaker_setup> Setup_applier::processor_setup() const
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    try
    {
        return model::from_memory<model::Speaker_setup> (static_cast<const uint8_t*> (state.getData()),
                                                         static_cast<uint32_t> (state.getSize()));
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

bool Setup_applier::processor_holds (const model::Speaker_setup& setup) const
{
    if (!processor.is_state_loaded())
        return false;
    // The processor completes a setup to its three groups when it takes it.
    auto completed = setup;
    while (completed.groups.size() < 3)
        completed.groups.emplace_back();
    return processor_setup() == completed;
}

std::optional<std::string> Setup_applier::setup_to_store() const
{
    if (waiting || !processor.is_state_loaded())
        return std::nullopt;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return std::string (static_cast<const char*> (state.getData()), state.getSize());
}

std::optional<Setup_applier::Device_format> Setup_applier::current_format() const
{
    auto* device = device_manager.getCurrentAudioDevice();
    if (device == nullptr)
        return std::nullopt;
    return Device_format{device,
                         device->getTypeName(),
                         device->getName(),
                         device->getCurrentSampleRate(),
                         device->getCurrentBufferSizeSamples(),
                         device->getInputChannelNames().size(),
                         device->getOutputChannelNames().size()};
}
