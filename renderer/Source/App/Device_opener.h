// Program shell. The device: opening the chosen device, at start-up and at each retry.
#pragma once

#include <optional>

#include <juce_audio_devices/juce_audio_devices.h>

class Device_outputs;

// Opens the audio device the user chose last time, and nothing else: a show must not
// start on whatever device happens to be the default. Without a saved choice the
// default device is taken.
class Device_opener
{
public:
    // Each open asks `outputs` for the outputs wanted (without any, the device's default ones):
    // without a saved choice, those of the speaker setup about to be applied, so the device
    // opens only once.
    Device_opener (juce::AudioDeviceManager& device_manager,
                   std::unique_ptr<juce::XmlElement> saved_state,
                   const Device_outputs& outputs);

    // One attempt; true when a device is open and running afterwards. A device without the
    // wanted outputs (without any, when none are wanted) is closed again and not taken yet.
    // So is one with fewer outputs than wanted, until an attempt finds the same number as the
    // one before: a server still registering its ports cannot be told from a smaller one by
    // a single look.
    // Each attempt sees the devices there now: the first one through the scan a manager makes
    // when first asked for its types (the opener is made with a manager no one asked yet),
    // every later one through a scan of its own.
    bool try_opening();

    // True only while an attempt opens the device, so the application can ignore the change
    // notifications the attempt causes.
    bool is_opening() const { return opening; }

    // Why the last attempt failed; empty after one that succeeded.
    const juce::String& last_attempt_error() const { return last_error; }

    // A device that is open and running; a stopped one counts as none.
    static bool has_running_device (juce::AudioDeviceManager& device_manager);

    // Channels asked for: every source input, and as many outputs as the device has.
    static constexpr int max_inputs = 256;
    static constexpr int max_outputs = 256;

private:
    // Empty when the running device is taken; else why it is let go.
    juce::String why_not_taken (juce::AudioIODevice& device);

    juce::AudioDeviceManager& device_manager;
    std::unique_ptr<juce::XmlElement> saved_state;
    const Device_outputs& outputs;
    juce::String last_error;
    bool attempted = false;
    bool opening = false;
    // The output count of a device the last attempt let go for having fewer than wanted.
    std::optional<int> short_output_count;
    // A device was taken in this run: the manager's state is a choice from then on.
    bool device_taken = false;
};
