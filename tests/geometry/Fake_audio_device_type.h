#pragma once

#include <algorithm>
#include <functional>

#include <juce_audio_devices/juce_audio_devices.h>

#include "Device_channels.h"

// What one fake device offers and how it behaves; shared by the type and its devices so a
// test can change it between attempts.
struct Fake_device_facts
{
    juce::StringArray input_names{"Fake In A", "Fake In B"};
    juce::StringArray output_names{"Fake Out A", "Fake Out B"};
    int inputs = 8;
    int outputs = 8;
    juce::Array<double> rates{44100.0, 48000.0, 96000.0};
    juce::Array<int> sizes{64, 96, 128, 192, 256};
    // What the device reports as its rate; 0 stands for a device that reports none.
    double reported_rate = -1.0;
    bool separate_inputs_and_outputs = true;
    bool has_control_panel = false;
    // Non-empty: every open fails with this text.
    juce::String open_error;
    // How many opens were asked for.
    int opens = 0;
};

// A device without hardware behind it: it opens the channels it has, remembers the rate and
// size it was opened with, and never renders a block.
class Fake_audio_device : public juce::AudioIODevice
{
public:
    Fake_audio_device (Fake_device_facts& facts_, const juce::String& output, const juce::String& input)
        : juce::AudioIODevice (output.isNotEmpty() ? output : input, "Fake"), output_name (output), input_name (input),
          facts (facts_)
    {
    }

    juce::StringArray getOutputChannelNames() override
    {
        return device_channels::names ("Out", output_name.isEmpty() ? 0 : facts.outputs);
    }
    juce::StringArray getInputChannelNames() override
    {
        return device_channels::names ("In", input_name.isEmpty() ? 0 : facts.inputs);
    }
    juce::Array<double> getAvailableSampleRates() override { return facts.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return facts.sizes; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open (const juce::BigInteger& in, const juce::BigInteger& out, double rate, int size) override
    {
        ++facts.opens;
        if (facts.open_error.isNotEmpty())
            return facts.open_error;
        active_inputs = device_channels::within (in, getInputChannelNames().size());
        active_outputs = device_channels::within (out, getOutputChannelNames().size());
        current_rate = rate > 0 ? rate : 48000.0;
        current_size = size > 0 ? size : 256;
        is_open = true;
        return {};
    }
    void close() override { is_open = false; }
    bool isOpen() override { return is_open; }
    void start (juce::AudioIODeviceCallback* new_callback) override
    {
        if (new_callback != nullptr)
            new_callback->audioDeviceAboutToStart (this);
        const juce::ScopedLock lock (callback_lock);
        callback = new_callback;
        playing = true;
    }
    void stop() override
    {
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock lock (callback_lock);
            old = callback;
            callback = nullptr;
            playing = false;
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return current_size; }
    double getCurrentSampleRate() override { return facts.reported_rate >= 0 ? facts.reported_rate : current_rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active_outputs; }
    juce::BigInteger getActiveInputChannels() const override { return active_inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    bool hasControlPanel() const override { return facts.has_control_panel; }

    const juce::String output_name;
    const juce::String input_name;

private:
    Fake_device_facts& facts;
    juce::BigInteger active_inputs, active_outputs;
    double current_rate = 48000.0;
    int current_size = 256;
    bool is_open = false;
    bool playing = false;
    juce::CriticalSection callback_lock;
    juce::AudioIODeviceCallback* callback = nullptr;
};

// A device type over several input and output devices; a test takes devices away and brings
// them back through `facts`, as unplugging would, and makes opens fail.
class Fake_audio_device_type : public juce::AudioIODeviceType
{
public:
    explicit Fake_audio_device_type (const juce::String& name = "Fake") : juce::AudioIODeviceType (name) {}

    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames (bool inputs) const override
    {
        return inputs ? facts.input_names : facts.output_names;
    }
    int getDefaultDeviceIndex (bool inputs) const override { return getDeviceNames (inputs).isEmpty() ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool inputs) const override
    {
        auto* fake = dynamic_cast<Fake_audio_device*> (device);
        if (fake == nullptr)
            return -1;
        return getDeviceNames (inputs).indexOf (inputs ? fake->input_name : fake->output_name);
    }
    bool hasSeparateInputsAndOutputs() const override { return facts.separate_inputs_and_outputs; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        const bool output_known = output.isEmpty() || facts.output_names.contains (output);
        const bool input_known = input.isEmpty() || facts.input_names.contains (input);
        if (!output_known || !input_known || (output.isEmpty() && input.isEmpty()))
            return nullptr;
        return new Fake_audio_device (facts, output, input);
    }

    Fake_device_facts facts;
    int scans = 0;
};
