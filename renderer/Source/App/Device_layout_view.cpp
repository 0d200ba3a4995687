// Program shell. The device: the audio device as the engine sees it, with the channel layout it is played with.

#include "Device_layout_view.h"

// The base class wants a name and a type at construction; both stay empty until show() supplies
// them.
Device_layout_view::Device_layout_view() : juce::AudioIODevice ("", "") {}

void Device_layout_view::show (juce::AudioIODevice& shown,
                               const juce::BigInteger& layout_inputs,
                               const juce::BigInteger& layout_outputs)
{
    // Keeps a plain pointer without owning the device, while the two channel sets are copied and
    // may change or go away afterwards.
    device = &shown;
    // The base class returns these two from its own members rather than through virtual calls, so
    // they have to be copied here on each call.
    name = shown.getName();
    typeName = shown.getTypeName();
    inputs = layout_inputs;
    outputs = layout_outputs;
}

// Forwards the full list of names, not only those of the layout's active channels. Like the other
// queries, it gives an empty or zero result before the first show().
juce::StringArray Device_layout_view::getOutputChannelNames()
{
    return device != nullptr ? device->getOutputChannelNames() : juce::StringArray();
}

juce::StringArray Device_layout_view::getInputChannelNames()
{
    return device != nullptr ? device->getInputChannelNames() : juce::StringArray();
}

juce::Array<double> Device_layout_view::getAvailableSampleRates()
{
    return device != nullptr ? device->getAvailableSampleRates() : juce::Array<double>();
}

juce::Array<int> Device_layout_view::getAvailableBufferSizes()
{
    return device != nullptr ? device->getAvailableBufferSizes() : juce::Array<int>();
}

int Device_layout_view::getDefaultBufferSize()
{
    return device != nullptr ? device->getDefaultBufferSize() : 0;
}

juce::String Device_layout_view::open (const juce::BigInteger&, const juce::BigInteger&, double, int)
{
    // A non-empty text is how open reports failure, so a caller can't take the device for opened.
    return "the engine does not open the device";
}

// Asked of the device on each call, so the answer follows its current state and not the one at
// show().
bool Device_layout_view::isOpen()
{
    return device != nullptr && device->isOpen();
}

bool Device_layout_view::isPlaying()
{
    return device != nullptr && device->isPlaying();
}

juce::String Device_layout_view::getLastError()
{
    return device != nullptr ? device->getLastError() : juce::String();
}

int Device_layout_view::getCurrentBufferSizeSamples()
{
    return device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
}

double Device_layout_view::getCurrentSampleRate()
{
    return device != nullptr ? device->getCurrentSampleRate() : 0.0;
}

int Device_layout_view::getCurrentBitDepth()
{
    return device != nullptr ? device->getCurrentBitDepth() : 0;
}

int Device_layout_view::getOutputLatencyInSamples()
{
    return device != nullptr ? device->getOutputLatencyInSamples() : 0;
}

int Device_layout_view::getInputLatencyInSamples()
{
    return device != nullptr ? device->getInputLatencyInSamples() : 0;
}

int Device_layout_view::getXRunCount() const noexcept
{
    return device != nullptr ? device->getXRunCount() : 0;
}
