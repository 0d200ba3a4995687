#include "Device_opener.h"

#include <iostream>

bool Device_opener::probingForDevice = false;

Device_opener::Device_opener (juce::AudioDeviceManager& device_manager_, std::unique_ptr<juce::XmlElement> saved)
    : device_manager (device_manager_), saved_state (std::move (saved))
{
}

bool Device_opener::try_opening()
{
    // A device plugged in (or a JACK server started) since the last attempt is seen only
    // after a rescan, and it may be of another type than the one tried before.
    for (auto* type : device_manager.getAvailableDeviceTypes())
        type->scanForDevices();

    probingForDevice = true;
    const auto error = device_manager.initialise (max_inputs, max_outputs, saved_state.get(), saved_state == nullptr);
    probingForDevice = false;
    if (error.isNotEmpty())
        std::clog << "Audio device: " << error << std::endl;
    return error.isEmpty() && has_running_device (device_manager);
}

bool Device_opener::has_running_device (juce::AudioDeviceManager& device_manager)
{
    auto* device = device_manager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}
