// Program shell. The device: channel numbers that stay when JACK links change.

#include "Link_stable_channels.h"

#include <algorithm>

#include "Channel_bits.h"

namespace
{
// Routes audio between a device that hands over only its linked channels, packed together, and a
// target that keeps a fixed channel layout. A start either lays out the channels anew and restarts
// the target, or keeps the layout; both rebuild the index tables the audio callback routes by. A
// stop is only noted and passed on later from the message thread, so that a start following at
// once can cancel it. One mutex guards layout, tables and flags; the audio callback only tries it,
// and the target's start and stop are called with it released.
std::vector<int> set_bits (const juce::BigInteger& bits)
{
    std::vector<int> result;
    for (int bit = bits.findNextSetBit (0); bit >= 0; bit = bits.findNextSetBit (bit + 1))
        result.push_back (bit);
    return result;
}

// For each channel of the layout, its index among the active channels, or -1.
std::vector<int> sources_of (const std::vector<int>& layout, const std::vector<int>& active)
{
    // The device's buffers follow its active channels in ascending order, so a position in
    // `active` is a buffer index. With layout 0, 1, 2 and active 0, 2, 5 the result is 0, -1, 1.
    std::vector<int> sources;
    for (const int channel : layout)
    {
        const auto found = std::find (active.begin(), active.end(), channel);
        sources.push_back (found != active.end() ? static_cast<int> (found - active.begin()) : -1);
    }
    return sources;
}
} // namespace

Link_stable_channels::Link_stable_channels (juce::AudioIODeviceCallback& target_,
                                            std::function<bool()> is_opening_,
                                            std::function<Requested_channels()> requested_)
    : target (target_), is_opening (std::move (is_opening_)), requested (std::move (requested_))
{
}

Link_stable_channels::~Link_stable_channels()
{
    // JUCE expects no update to be pending when an AsyncUpdater is destroyed. A stop still waiting
    // is dropped here, not passed to the target.
    cancelPendingUpdate();
}

void Link_stable_channels::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const Format now{device,
                     device->getCurrentSampleRate(),
                     device->getCurrentBufferSizeSamples(),
                     device->getInputChannelNames().size(),
                     device->getOutputChannelNames().size()};
    const auto active_inputs = device->getActiveInputChannels();
    const auto active_outputs = device->getActiveOutputChannels();
    const auto asked = requested ? requested() : Requested_channels{};
    bool restart_target = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // `is_opening` is asked with the lock held, so it must not call started_outputs(), which
        // takes the same lock; `requested` is asked before it is taken.
        const bool same_device = target_running && now == format && !(is_opening && is_opening());
        // Cancels a stop noted just before. Its update may still arrive, but finds the flag down
        // and does nothing.
        stop_pending = false;
        if (!same_device)
        {
            // A real start: the channels linked now and those asked for are the layout.
            format = now;
            // Channels asked for beyond the device's last are left out. With inputs 0 and 1 linked
            // and 0 to 3 asked for, the layout is 0 to 3, and 2 and 3 read silence until linked.
            const auto inputs = active_inputs | channels_below (asked.inputs, now.inputs);
            const auto outputs = active_outputs | channels_below (asked.outputs, now.outputs);
            layout_inputs = set_bits (inputs);
            layout_outputs = set_bits (outputs);
            view.show (*device, inputs, outputs);
            restart_target = true;
        }
        // Must follow any change of layout, as the tables are built from it. A mere change of
        // links needs it too: the packed positions have moved.
        map_channels (active_inputs, active_outputs);
    }
    if (!restart_target)
        return;
    // The target never heard of the stop cancelled above, so it gets it now, ahead of its new
    // start.
    if (target_running)
        target.audioDeviceStopped();
    target.audioDeviceAboutToStart (&view);
    const std::lock_guard<std::mutex> guard (lock);
    // On a start from stopped, blocks play silence until this is set, so none reaches the target
    // before it has prepared.
    target_running = true;
}

juce::BigInteger Link_stable_channels::started_outputs()
{
    const std::lock_guard<std::mutex> guard (lock);
    juce::BigInteger outputs;
    for (const int channel : layout_outputs)
        outputs.setBit (channel);
    // The layout outlives a stop, so this still answers afterwards; before the first start it is
    // empty.
    return outputs;
}

void Link_stable_channels::map_channels (const juce::BigInteger& active_inputs, const juce::BigInteger& active_outputs)
{
    const auto inputs_now = set_bits (active_inputs);
    const auto outputs_now = set_bits (active_outputs);
    input_sources = sources_of (layout_inputs, inputs_now);
    output_sources = sources_of (layout_outputs, outputs_now);
    // Holds buffer positions, not channel numbers: with active outputs 0, 2, 5 and layout 0, 2 it
    // holds 2, the place of channel 5.
    unmapped_outputs.clear();
    for (std::size_t k = 0; k < outputs_now.size(); ++k)
        if (std::find (layout_outputs.begin(), layout_outputs.end(), outputs_now[k]) == layout_outputs.end())
            unmapped_outputs.push_back (static_cast<int> (k));
    active_inputs_count = static_cast<int> (inputs_now.size());
    active_outputs_count = static_cast<int> (outputs_now.size());

    // Everything the audio callback writes to is sized here, so it allocates nothing itself. At
    // least one sample and one scratch channel are kept even for an empty layout.
    const auto block = std::max (format.block_size, 1);
    silence.assign (static_cast<std::size_t> (block), 0.0f);
    scratch.setSize (std::max (1, static_cast<int> (output_sources.size())), block);
    input_pointers.assign (input_sources.size(), nullptr);
    output_pointers.assign (output_sources.size(), nullptr);
}

void Link_stable_channels::audioDeviceIOCallbackWithContext (const float* const* inputs,
                                                             int num_inputs,
                                                             float* const* outputs,
                                                             int num_outputs,
                                                             int num_samples,
                                                             const juce::AudioIODeviceCallbackContext& context)
{
    // The message thread only rebuilds the tables while the device is stopped; a block that
    // does not match them (a device changing under it) plays silence.
    std::unique_lock<std::mutex> guard (lock, std::try_to_lock);
    if (!guard.owns_lock() || num_inputs != active_inputs_count || num_outputs != active_outputs_count ||
        num_samples > static_cast<int> (silence.size()) || !target_running)
    {
        for (int k = 0; k < num_outputs; ++k)
            if (outputs[k] != nullptr)
                juce::FloatVectorOperations::clear (outputs[k], num_samples);
        return;
    }
    for (std::size_t i = 0; i < input_sources.size(); ++i)
        input_pointers[i] = input_sources[i] >= 0 ? inputs[input_sources[i]] : silence.data();
    // Each unlinked output has a scratch channel of its own, so the target can write them all
    // without one overwriting another; the contents are not used. Unlinked inputs can share one
    // silent buffer, being only read.
    for (std::size_t i = 0; i < output_sources.size(); ++i)
        output_pointers[i] =
            output_sources[i] >= 0 ? outputs[output_sources[i]] : scratch.getWritePointer (static_cast<int> (i));
    target.audioDeviceIOCallbackWithContext (input_pointers.data(),
                                             static_cast<int> (input_pointers.size()),
                                             output_pointers.data(),
                                             static_cast<int> (output_pointers.size()),
                                             num_samples,
                                             context);
    // The target is not given these buffers, and JUCE leaves it to the callback to fill each
    // output: uncleared, they could play leftover data.
    for (const int k : unmapped_outputs)
        juce::FloatVectorOperations::clear (outputs[k], num_samples);
}

void Link_stable_channels::audioDeviceStopped()
{
    // A restart for a change of links stops and starts at once; a stop with no start after
    // it reaches the target once the message thread is free again.
    {
        const std::lock_guard<std::mutex> guard (lock);
        stop_pending = true;
    }
    triggerAsyncUpdate();
}

void Link_stable_channels::handleAsyncUpdate()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (!stop_pending || !target_running)
            return;
        stop_pending = false;
        // Lowered before the target is told, so a block arriving meanwhile plays silence instead
        // of reaching a target that is stopping.
        target_running = false;
    }
    target.audioDeviceStopped();
}

void Link_stable_channels::audioDeviceError (const juce::String& message)
{
    // Passed on at once and changes no flag here: the target counts as running until a stop is
    // delivered.
    target.audioDeviceError (message);
}
