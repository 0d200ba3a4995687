/*
 * Simulates an audio device without running any audio: no thread drives the callback, which only
 * hears that the device is about to start or has stopped. Tests alter the links or the format, and
 * the getters report the new state at once. Each such change restarts the callback and then
 * announces itself through the device type's change listeners. A device's announcement points back
 * at the type that created it, so the type must outlive its devices.
 */
#pragma once

#include <functional>
#include <utility>

#include <juce_audio_devices/juce_audio_devices.h>

namespace app_test
{
// A device whose active channels are those with a link, as JACK's are: a link made or
// undone from outside restarts its callback and announces a device change without
// re-opening it. Its rate, block size and channel counts change only when its server does.
class Patchable_device : public juce::AudioIODevice
{
public:
    Patchable_device (std::function<void()> announce_)
        : juce::AudioIODevice ("system", "Patchable"), announce (std::move (announce_))
    {
    }
    ~Patchable_device() override { close(); }

    juce::StringArray getOutputChannelNames() override { return names ("out", outputs); }
    juce::StringArray getInputChannelNames() override { return names ("in", inputs); }
    juce::Array<double> getAvailableSampleRates() override { return {rate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {block}; }
    int getDefaultBufferSize() override { return block; }
    // The requested rate and block size are ignored, since the device keeps its own; the empty
    // string returned means success.
    juce::String open (const juce::BigInteger& in, const juce::BigInteger& out, double, int) override
    {
        ++opens;
        // Opening links the chosen channels, and only those.
        linked_inputs = in;
        // Drops requested channels the device lacks: with 4 inputs and bits 0 to 15 set, 12 bits
        // from bit 4 on are cleared. An empty request has highest bit -1, so the length is held at
        // 0.
        linked_inputs.setRange (inputs, std::max (0, in.getHighestBit() + 1 - inputs), false);
        linked_outputs = out;
        linked_outputs.setRange (outputs, std::max (0, out.getHighestBit() + 1 - outputs), false);
        is_open = true;
        return {};
    }
    void close() override
    {
        stop();
        is_open = false;
    }
    bool isOpen() override { return is_open; }
    void start (juce::AudioIODeviceCallback* next) override
    {
        // The callback prepares itself before it is stored, so isPlaying() is still false during
        // that call on a stopped device.
        if (next != nullptr)
            next->audioDeviceAboutToStart (this);
        callback = next;
    }
    void stop() override
    {
        // The pointer is cleared before the callback is told, so a second stop, as from close(),
        // notifies nobody.
        if (auto* previous = std::exchange (callback, nullptr))
            previous->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return linked_outputs; }
    juce::BigInteger getActiveInputChannels() const override { return linked_inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // A patchbay links or unlinks one channel.
    void set_link (bool input, int channel, bool linked)
    {
        (input ? linked_inputs : linked_outputs).setBit (channel, linked);
        restart();
    }
    // The server runs on with another format.
    void change_format (double new_rate, int new_block, int new_inputs, int new_outputs)
    {
        rate = new_rate;
        block = new_block;
        inputs = new_inputs;
        outputs = new_outputs;
        restart();
    }

    // A restart leaves this count alone, which lets a test tell it from a re-opening.
    int opens = 0;

private:
    void restart()
    {
        // Kept because stop() clears the member. With no callback running, only the announcement
        // is made.
        auto* running = callback;
        stop();
        start (running);
        announce();
    }

    static juce::StringArray names (const juce::String& prefix, int count)
    {
        // Names count from 1 while channel bits count from 0: bit 0 of the inputs is "in1".
        juce::StringArray result;
        for (int i = 0; i < count; ++i)
            result.add (prefix + juce::String (i + 1));
        return result;
    }

    std::function<void()> announce;
    double rate = 48000.0;
    int block = 256;
    int inputs = 4;
    int outputs = 8;

protected:
    juce::BigInteger linked_inputs, linked_outputs;

private:
    bool is_open = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class Patchable_device_type : public juce::AudioIODeviceType
{
public:
    Patchable_device_type() : juce::AudioIODeviceType ("Patchable") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {"system"}; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new Patchable_device ([this] { callDeviceChangeListeners(); });
    }
};

} // namespace app_test
