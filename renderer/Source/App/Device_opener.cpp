// Program shell. The device: opening the chosen device, at start-up and at each retry.

#include "Device_opener.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "Device_outputs.h"
#include "Jack_messages.h"

namespace
{
// The default device of the type the device manager would pick, named outright. Left to pick
// it itself, the manager first opens a throwaway device per direction to compare their rates:
// a JACK client that appears and vanishes twice before the real one, its links changing each time.
std::unique_ptr<juce::XmlElement> make_default_choice (juce::AudioDeviceManager& device_manager,
                                                       const Device_outputs& outputs)
{
    // The type the manager would pick: its current one if that has devices, else the first that has.
    const auto has_devices = [] (juce::AudioIODeviceType* candidate)
    { return !candidate->getDeviceNames (false).isEmpty() || !candidate->getDeviceNames (true).isEmpty(); };
    const auto& types = device_manager.getAvailableDeviceTypes();
    auto* type = device_manager.getCurrentDeviceTypeObject();
    if (type == nullptr || !has_devices (type))
    {
        const auto found = std::find_if (types.begin(), types.end(), has_devices);
        if (found == types.end())
            return nullptr;
        type = *found;
    }
    const auto name_of = [type] (bool input)
    {
        const auto names = type->getDeviceNames (input);
        return names[std::max (0, type->getDefaultDeviceIndex (input))];
    };
    auto choice = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    choice->setAttribute ("deviceType", type->getTypeName());
    choice->setAttribute ("audioOutputDeviceName", name_of (false));
    choice->setAttribute ("audioInputDeviceName", name_of (true));
    // Chosen outright too: a device left to its default channels is opened again by the first
    // setup applied, which chooses them.
    juce::BigInteger inputs;
    inputs.setRange (0, Device_opener::max_inputs, true);
    choice->setAttribute ("audioDeviceInChans", inputs.toString (2));
    return outputs.to_open (*choice);
}
} // namespace

Device_opener::Device_opener (juce::AudioDeviceManager& device_manager_,
                              std::unique_ptr<juce::XmlElement> saved,
                              const Device_outputs& outputs_)
    : device_manager (device_manager_), saved_state (std::move (saved)), outputs (outputs_)
{
}

bool Device_opener::try_opening()
{
    // A device plugged in (or a JACK server started) since the last attempt is seen only
    // after a rescan, and it may be of another type than the one tried before. The first
    // attempt takes the scan the manager makes when first asked for its types: a JACK scan
    // is a client of its own on the server, too slow to make twice at start-up.
    juce::String error;
    {
        const Jack_messages quiet_retries;
        const auto& types = device_manager.getAvailableDeviceTypes();
        if (std::exchange (attempted, true))
            for (auto* type : types)
                type->scanForDevices();

        opening = true;
        // Only until the first device of a run is taken: an open by name counts as the user's
        // choice, and a later attempt that is let go must not replace the choice the setup made since.
        // A device let go for lacking its outputs leaves the outputs it had linked in the manager's
        // state, which nobody chose.
        const auto choice = saved_state != nullptr ? outputs.to_open (*saved_state)
                            : !device_taken        ? make_default_choice (device_manager, outputs)
                                                   : nullptr;
        error = device_manager.initialise (max_inputs, max_outputs, choice.get(), saved_state == nullptr);
        if (error.isEmpty() && has_running_device (device_manager))
        {
            error = why_not_taken (*device_manager.getCurrentAudioDevice());
            if (error.isNotEmpty())
                device_manager.closeAudioDevice();
        }
        opening = false;
        if (error.isEmpty() && has_running_device (device_manager))
            Jack_messages::device_opened();
    }
    // Once a second the same failure would fill the log: it is written when it changes.
    if (error != last_error && error.isNotEmpty())
        std::clog << "Audio device: " << error << std::endl;
    last_error = error;
    const bool taken = error.isEmpty() && has_running_device (device_manager);
    device_taken = device_taken || taken;
    return taken;
}

juce::String Device_opener::why_not_taken (juce::AudioIODevice& device)
{
    // A JACK server that has just started takes clients before its "system" ports exist:
    // its device opens without outputs and would refuse the setup. It is let go and taken
    // on a later attempt, once the outputs are there.
    if (!outputs.are_active_on (device))
    {
        short_output_count.reset();
        return "the device opened without its outputs; trying again";
    }
    const auto missing = outputs.missing_on (device);
    const auto count = device.getOutputChannelNames().size();
    if (missing == 0 || std::exchange (short_output_count, count) == count)
    {
        short_output_count.reset();
        return {};
    }
    return "the device has " + juce::String (count) + " outputs, " + juce::String (missing) +
           " fewer than asked for; trying again";
}

bool Device_opener::has_running_device (juce::AudioDeviceManager& device_manager)
{
    auto* device = device_manager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}
