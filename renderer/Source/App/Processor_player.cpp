// Program shell. The device: the engine played on it, block by block.

#include "Processor_player.h"

#include <algorithm>

// Runs a processor it does not own on the audio device's blocks. Preparation happens once both a
// processor and a running device are there, whichever comes second, and release when either goes;
// the destructor uses the same path by setting null. A positive sample_rate and block_size
// together are the running flag. Changes hold the lock throughout, while the audio callback only
// tries it and plays silence if it is taken.
Processor_player::~Processor_player()
{
    setProcessor (nullptr);
}

juce::AudioProcessor* Processor_player::getCurrentProcessor() const
{
    const juce::ScopedLock guard (lock);
    return processor;
}

void Processor_player::setProcessor (juce::AudioProcessor* next)
{
    const juce::ScopedLock guard (lock);
    // Without this, setting the same processor again would prepare it and then release it while
    // still in use.
    if (processor == next)
        return;
    if (next != nullptr && device_running())
        prepare (*next);
    // Released only if a device runs, since otherwise it was never prepared. The new processor is
    // already in place by then.
    auto* released = device_running() ? processor : nullptr;
    processor = next;
    if (released != nullptr)
        released->releaseResources();
}

// The device's channel counts when the processor takes them. A device with one input or none
// offers the processor its outputs' count of inputs too, the first input copied to each or
// silence, as JUCE's player does.
void Processor_player::prepare (juce::AudioProcessor& next)
{
    using Layout = juce::AudioProcessor::BusesLayout;
    auto layout_of = [] (int ins, int outs)
    {
        Layout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
        return layout;
    };
    // In order of preference. For a device with 1 input and 2 outputs and a processor whose main
    // bus has 64 inputs, the pairs tried are 1/2, 64/2 and 2/2.
    std::vector<std::pair<int, int>> candidates{{device_inputs, device_outputs}};
    if (device_inputs <= 1)
    {
        candidates.emplace_back (next.getMainBusNumInputChannels(), device_outputs);
        candidates.emplace_back (device_outputs, device_outputs);
    }
    const auto chosen = std::find_if (
        candidates.begin(),
        candidates.end(),
        [&] (const auto& counts) { return next.checkBusesLayoutSupported (layout_of (counts.first, counts.second)); });
    // If the processor supports none of them, the device's own counts are used all the same.
    std::tie (inputs, outputs) = chosen != candidates.end() ? *chosen : candidates.front();
    next.setPlayConfigDetails (inputs, outputs, sample_rate, block_size);
    next.setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    next.prepareToPlay (sample_rate, block_size);
    // Processing is in place, so the one buffer must hold the larger of both counts: 64 inputs and
    // 2 outputs need 64 channels. block_size is the longest block the callback accepts.
    work.setSize (std::max ({1, inputs, outputs}), block_size, false, true, false);
    midi.ensureSize (256);
}

void Processor_player::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const juce::ScopedLock guard (lock);
    // Read before the fields below are overwritten, as they are what device_running() looks at.
    const bool was_running = device_running();
    sample_rate = device->getCurrentSampleRate();
    block_size = device->getCurrentBufferSizeSamples();
    device_inputs = device->getActiveInputChannels().countNumberOfSetBits();
    device_outputs = device->getActiveOutputChannels().countNumberOfSetBits();
    // The device's format is stored by now, so a later setProcessor can prepare from it.
    if (processor == nullptr)
        return;
    // Started again without a stop between: what the last start prepared goes first.
    if (was_running)
        processor->releaseResources();
    if (device_running())
        prepare (*processor);
}

void Processor_player::audioDeviceStopped()
{
    const juce::ScopedLock guard (lock);
    if (processor != nullptr && device_running())
        processor->releaseResources();
    // Cleared only after the release above, which depends on the running flag. From here on the
    // callback plays silence and setProcessor no longer prepares.
    sample_rate = 0.0;
    block_size = 0;
}

void Processor_player::silence (float* const* outputs, int num_outputs, int num_samples)
{
    for (int k = 0; k < num_outputs; ++k)
        if (outputs[k] != nullptr)
            juce::FloatVectorOperations::clear (outputs[k], num_samples);
}

void Processor_player::audioDeviceIOCallbackWithContext (const float* const* device_ins,
                                                         int num_inputs,
                                                         float* const* device_outs,
                                                         int num_outputs,
                                                         int num_samples,
                                                         const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedTryLock guard (lock);
    // A block longer than block_size would make work allocate on the audio thread. With a
    // block_size of 512, a block of 480 is played and one of 1024 is silent.
    if (!guard.isLocked() || processor == nullptr || !device_running() || num_samples <= 0 || num_samples > block_size)
        return silence (device_outs, num_outputs, num_samples);
    // The processor's own lock, held by code that must keep processBlock out; it too is only
    // tried, never waited for.
    const juce::ScopedTryLock engine (processor->getCallbackLock());
    if (!engine.isLocked() || processor->isSuspended())
        return silence (device_outs, num_outputs, num_samples);

    // Within what prepare() allocated: a shorter block only moves the channels' starts.
    if (work.getNumSamples() != num_samples)
        work.setSize (work.getNumChannels(), num_samples, false, false, true);
    for (int c = 0; c < work.getNumChannels(); ++c)
    {
        // The modulo spreads a single device input: with inputs at 2 and num_inputs at 1, channels
        // 0 and 1 both get input 0. Channels with no source are cleared, or the last block's
        // output would be fed back in.
        if (c < inputs && num_inputs > 0 && device_ins[c % num_inputs] != nullptr)
            work.copyFrom (c, 0, device_ins[c % num_inputs], num_samples);
        else
            work.clear (c, 0, num_samples);
    }
    processor->processBlock (work, midi);
    // Events the processor left behind would otherwise be its input in the next block.
    midi.clear();
    for (int k = 0; k < num_outputs; ++k)
    {
        if (device_outs[k] == nullptr)
            continue;
        // work has at least outputs channels, so the read pointer is valid; device channels beyond
        // that count are silenced.
        if (k < outputs)
            juce::FloatVectorOperations::copy (device_outs[k], work.getReadPointer (k), num_samples);
        else
            juce::FloatVectorOperations::clear (device_outs[k], num_samples);
    }
}
