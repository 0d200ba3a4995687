// Program shell. The device: channel numbers that stay when JACK links change.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

#include "Device_layout_view.h"

// Stands between the audio device and the player. A JACK device counts as active only the
// ports that have a link, and restarts its callback whenever a link is made or undone: the
// player would prepare the engine anew (dropping every plug-in connection) and hand it the
// linked channels packed together, so every source after an unlinked input would take its
// neighbour's signal. Here a restart of the same device with the same rate, block size and
// channel counts keeps the channel layout of the last real start: each channel keeps its
// number, an unlinked one reads silence and plays nowhere, and the engine is not restarted.
// A start while `is_opening` holds (the program itself opens the device) is a real start.
// A real start lays out the channels linked then and those the device was asked for: a
// server reports the links it made at the open only later, the more so under load, and an
// engine started on the linked ones alone would refuse the setup that asked for the others.
// Until its link is reported such a channel plays nowhere, as an unlinked one does.
class Link_stable_channels : public juce::AudioIODeviceCallback, private juce::AsyncUpdater
{
public:
    // The channels the device is being asked for at a start; it may have fewer.
    struct Requested_channels
    {
        juce::BigInteger inputs, outputs;
    };

    Link_stable_channels (juce::AudioIODeviceCallback& target,
                          std::function<bool()> is_opening,
                          std::function<Requested_channels()> requested = {});
    ~Link_stable_channels() override;

    // The outputs of the last real start: those linked then and those asked for.
    juce::BigInteger started_outputs();

    void audioDeviceIOCallbackWithContext (const float* const* inputs,
                                           int num_inputs,
                                           float* const* outputs,
                                           int num_outputs,
                                           int num_samples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& message) override;

private:
    struct Format
    {
        const juce::AudioIODevice* device = nullptr;
        double sample_rate = 0.0;
        int block_size = 0;
        int inputs = 0;
        int outputs = 0;
        bool operator== (const Format&) const = default;
    };

    void handleAsyncUpdate() override;
    void map_channels (const juce::BigInteger& active_inputs, const juce::BigInteger& active_outputs);

    juce::AudioIODeviceCallback& target;
    std::function<bool()> is_opening;
    std::function<Requested_channels()> requested;
    // What the target is started on.
    Device_layout_view view;
    std::mutex lock;
    bool target_running = false;
    bool stop_pending = false;
    Format format;
    std::vector<int> layout_inputs, layout_outputs;

    // For each channel of the layout, the index among the active channels the device hands
    // over, or -1 when it has no link now.
    std::vector<int> input_sources, output_sources;
    // The active outputs that are not in the layout: linked, but played by nothing.
    std::vector<int> unmapped_outputs;
    int active_inputs_count = 0, active_outputs_count = 0;
    std::vector<float> silence;
    juce::AudioBuffer<float> scratch;
    std::vector<const float*> input_pointers;
    std::vector<float*> output_pointers;
};
