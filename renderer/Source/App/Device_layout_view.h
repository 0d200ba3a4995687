// Program shell. The device: the audio device as the engine sees it, with the channel layout it is played with.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// The audio device as the engine is started on it: everything as the device says, except that
// its active channels are those of the channel layout it is played with. The engine reads the
// device at its start and does not open, start or stop it through this view.
class Device_layout_view : public juce::AudioIODevice
{
public:
    Device_layout_view();

    // The device seen until the next call; it must outlive the start it is shown to.
    void show (juce::AudioIODevice& device, const juce::BigInteger& inputs, const juce::BigInteger& outputs);

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override;
    void close() override {}
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;

private:
    juce::AudioIODevice* device = nullptr;
    juce::BigInteger inputs, outputs;
};
