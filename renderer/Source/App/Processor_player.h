// Program shell. The device: the engine played on it, block by block.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Plays the engine on the audio device: prepares it at each device start and hands it each
// block. JUCE's own player wraps the device's channels in a buffer that allocates its list of
// channels at every block once there are more than 31 of them: this one works in a buffer of
// its own, made when the device starts, and so allocates nothing on the audio thread. Nor
// does it wait there: a block that meets the engine being prepared plays silence.
class Processor_player : public juce::AudioIODeviceCallback
{
public:
    Processor_player() = default;
    ~Processor_player() override;

    Processor_player (const Processor_player&) = delete;
    Processor_player& operator= (const Processor_player&) = delete;

    // Message thread. A processor given while the device runs is prepared at once; the one
    // it replaces is released.
    void setProcessor (juce::AudioProcessor* processor);
    juce::AudioProcessor* getCurrentProcessor() const;

    void audioDeviceIOCallbackWithContext (const float* const* inputs,
                                           int num_inputs,
                                           float* const* outputs,
                                           int num_outputs,
                                           int num_samples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    void prepare (juce::AudioProcessor& processor);
    static void silence (float* const* outputs, int num_outputs, int num_samples);

    juce::CriticalSection lock;
    // The processor is prepared exactly while a device runs.
    bool device_running() const { return sample_rate > 0.0 && block_size > 0; }

    juce::AudioProcessor* processor = nullptr;
    double sample_rate = 0.0;
    int block_size = 0;
    int device_inputs = 0, device_outputs = 0;
    // The channel counts the processor was prepared with.
    int inputs = 0, outputs = 0;
    juce::AudioBuffer<float> work;
    juce::MidiBuffer midi;
};
