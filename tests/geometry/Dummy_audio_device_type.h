#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include "Device_channels.h"

// An audio device type with one device of a fixed number of inputs and outputs
// and no hardware behind it: it opens whatever channels it has, reports them as
// active, tells its callback it starts and stops, and never renders a block.
class Dummy_audio_device : public juce::AudioIODevice
{
public:
    Dummy_audio_device (int inputs_, int outputs_)
        : juce::AudioIODevice ("Dummy device", "Dummy"), inputs (inputs_), outputs (outputs_)
    {
    }

    juce::StringArray getOutputChannelNames() override { return device_channels::names ("Out", outputs); }
    juce::StringArray getInputChannelNames() override { return device_channels::names ("In", inputs); }
    juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {256}; }
    int getDefaultBufferSize() override { return 256; }

    juce::String
    open (const juce::BigInteger& input_channels, const juce::BigInteger& output_channels, double, int) override
    {
        active_inputs = device_channels::within (input_channels, inputs);
        active_outputs = device_channels::within (output_channels, outputs);
        is_open = true;
        return {};
    }

    void close() override { is_open = false; }
    bool isOpen() override { return is_open; }
    void start (juce::AudioIODeviceCallback* new_callback) override
    {
        if (new_callback != nullptr)
            new_callback->audioDeviceAboutToStart (this);
        callback = new_callback;
        playing = true;
    }
    void stop() override
    {
        if (callback != nullptr)
            callback->audioDeviceStopped();
        callback = nullptr;
        playing = false;
    }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active_outputs; }
    juce::BigInteger getActiveInputChannels() const override { return active_inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    int inputs;
    int outputs;
    juce::BigInteger active_inputs;
    juce::BigInteger active_outputs;
    bool is_open = false;
    bool playing = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

// Each device it makes has the outputs set at that moment, so a test can take them away
// and give them back, as a JACK server that has just started has no "system" ports yet.
class Dummy_audio_device_type : public juce::AudioIODeviceType
{
public:
    Dummy_audio_device_type (int inputs_, int outputs_)
        : juce::AudioIODeviceType ("Dummy"), inputs (inputs_), outputs (outputs_)
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override
    {
        return present ? juce::StringArray{"Dummy device"} : juce::StringArray{};
    }
    int getDefaultDeviceIndex (bool) const override { return present ? 0 : -1; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return present ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return present ? new Dummy_audio_device (inputs, outputs) : nullptr;
    }

    void set_outputs (int count) { outputs = count; }
    // Gone, as a JACK server that has stopped: no device to list or open.
    void set_present (bool is_present) { present = is_present; }

private:
    int inputs;
    int outputs;
    bool present = true;
};

// A machine with no audio device at all.
class No_audio_device_type : public juce::AudioIODeviceType
{
public:
    No_audio_device_type() : juce::AudioIODeviceType ("None") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {}; }
    int getDefaultDeviceIndex (bool) const override { return -1; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};
