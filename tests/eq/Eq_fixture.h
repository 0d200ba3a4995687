/*
 * Builds an EQ together with the parameter tree that controls it, and makes the test signals fed
 * into it. A test sets parameters by id in their own units, runs samples through in place, then
 * compares the samples or measures their level. Settings and filter states carry over from one run
 * to the next, so a test that needs a clean start builds a new instance.
 */
#pragma once

#include "AnalogEQ/Source/DSP/AnalogEQPluginProcessor.h"
#include "common/Recorded_alerts.h"

#include <memory>
#include <utility>
#include <vector>

namespace eq_test
{
using Recorded_alerts = ::Recorded_alerts;

using Eq = AnalogEqAudioProcessor<8, 1>;

// An EQ as its owners hold one: its own tree state, built over it, then given a "STATE" tree.
struct Eq_instance
{
    // Declared before the processor because members are built in that order: the pointer starts
    // empty and is filled inside the processor's initialiser, which needs the finished tree state.
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameters;
    Eq processor;

    explicit Eq_instance (AnalogEQ::AlertNotifier* notifier = nullptr, double sample_rate = 48000.0)
        : processor (*(parameters = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr)),
                     notifier)
    {
        parameters->replaceState (juce::ValueTree ("STATE"));
        processor.setRateAndBufferSizeDetails (sample_rate, 64);
    }

    // The tree state listens to the parameters the processor owns: it goes first.
    ~Eq_instance() { parameters.reset(); }

    void set (const juce::String& id, float value)
    {
        auto* parameter = parameters->getParameter (id);
        // The parameter takes a position from 0 to 1, so +6 dB in a range of -15 to 15 is sent as
        // 0.7.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float get (const juce::String& id) const
    {
        auto* parameter = parameters->getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    juce::String state_text()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block.toString();
    }

    // Runs the samples through in blocks, in place.
    void run (std::vector<float>& samples, int block_size = 64)
    {
        juce::MidiBuffer midi;
        for (size_t start = 0; start < samples.size(); start += (size_t)block_size)
        {
            // The last block takes what is left: 100 samples in blocks of 64 run as 64 and 36.
            const int length = (int)std::min<size_t> ((size_t)block_size, samples.size() - start);
            float* channels[] = {samples.data() + start};
            juce::AudioBuffer<float> buffer (channels, 1, length);
            processor.processBlock (buffer, midi);
        }
    }
};

inline std::vector<float> noise (size_t length, juce::int64 seed = 1)
{
    // The same seed gives the same samples, so two EQs can be fed equal input.
    juce::Random random (seed);
    std::vector<float> samples (length);
    for (auto& x : samples)
        x = random.nextFloat() * 2.0f - 1.0f;
    return samples;
}

inline std::vector<float> sine (size_t length, double frequency, double sample_rate)
{
    std::vector<float> samples (length);
    for (size_t i = 0; i < length; ++i)
        samples[i] = (float)std::sin (2.0 * juce::MathConstants<double>::pi * frequency * double (i) / sample_rate);
    return samples;
}

// Leaves out the samples before `from`, where filters may still be settling; `from` must be below
// the size, or the mean has nothing to divide by.
inline double rms (const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += double (samples[i]) * samples[i];
    return std::sqrt (sum / double (samples.size() - from));
}
} // namespace eq_test
