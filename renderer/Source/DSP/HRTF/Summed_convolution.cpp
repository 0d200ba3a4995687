/*
 * Each fed block is transformed once, stored in its input's ring of spectra and multiplied with
 * that input's response partitions, the newest block with the first partition, older blocks with
 * later ones. The products of all inputs gather in one sum, whose inverse transform yields this
 * block's output and a tail for the next call. Responses are set first, since they decide the ring
 * length. Both steps share one transform workspace.
 */
#include "Summed_convolution.h"

#include <algorithm>

namespace zk
{
Summed_convolution::Summed_convolution (int input_count, int block_size_)
    : block_size (std::max (block_size_, 1)),
      fft (std::make_unique<FFT> (2 * static_cast<std::size_t> (block_size), false)), sum (fft->spectrum.size),
      tail (static_cast<std::size_t> (block_size), 0.0f),
      inputs_state (static_cast<std::size_t> (std::max (input_count, 0)))
{
}

void Summed_convolution::set_response (int input, const float* samples, int length)
{
    if (input < 0 || input >= static_cast<int> (inputs_state.size()))
        return;
    auto& state = inputs_state[static_cast<std::size_t> (input)];
    state.response.clear();
    // With a block size of 128, 300 samples become partitions starting at 0, 128 and 256, the last
    // holding 44 samples.
    for (int start = 0; start < length; start += block_size)
    {
        fft->forward (samples + start, static_cast<std::size_t> (std::min (block_size, length - start)));
        state.response.push_back (fft->spectrum);
    }
    partitions = std::max (partitions, static_cast<int> (state.response.size()));
    // Every ring is as long as the longest response, so that one slot index serves all inputs.
    for (auto& each : inputs_state)
    {
        each.history.resize (static_cast<std::size_t> (partitions), FFT::Spectrum (fft->spectrum.size));
        each.held.resize (static_cast<std::size_t> (partitions), false);
        each.silent_blocks = partitions;
    }
    newest = 0;
}

void Summed_convolution::process (const juce::AudioBuffer<float>& inputs, const std::vector<bool>& fed, float* output)
{
    const auto count = static_cast<std::size_t> (block_size);
    // With no response set there is no ring, and the modulo below would divide by zero.
    if (partitions == 0)
    {
        std::fill_n (output, count, 0.0f);
        return;
    }
    // The slot advances on every call, for silent inputs too, so a slot has the same age in every
    // ring.
    newest = (newest + 1) % partitions;
    sum.clear();
    const int channels = std::min (inputs.getNumChannels(), static_cast<int> (inputs_state.size()));
    for (int k = 0; k < static_cast<int> (inputs_state.size()); ++k)
    {
        auto& state = inputs_state[static_cast<std::size_t> (k)];
        const bool fed_now = k < channels && k < static_cast<int> (fed.size()) && fed[static_cast<std::size_t> (k)];
        // With three partitions, a block is heard in its own call and the next two; the third
        // silent call reaches the limit and skips the input. The cap keeps the count from growing
        // without end.
        state.silent_blocks = fed_now ? 0 : std::min (state.silent_blocks + 1, partitions);
        // Silent for as long as the ring is: nothing of it is left to hear.
        if (state.silent_blocks >= partitions || state.response.empty())
        {
            state.held[static_cast<std::size_t> (newest)] = false;
            continue;
        }
        if (fed_now)
        {
            fft->forward (inputs.getReadPointer (k), count);
            // The transform's spectrum joins the ring; the slot's old arrays become its next workspace.
            std::swap (fft->spectrum, state.history[static_cast<std::size_t> (newest)]);
        }
        // A silent block leaves a spectrum from one lap earlier in this slot; the false flag keeps
        // it from being heard again.
        state.held[static_cast<std::size_t> (newest)] = fed_now;

        for (std::size_t part = 0; part < state.response.size(); ++part)
        {
            // Adding partitions keeps the index from going negative: with four partitions and
            // newest at 1, part 3 gives slot 2, the block from three calls ago.
            const auto slot = static_cast<std::size_t> ((newest - static_cast<int> (part) + partitions) % partitions);
            if (state.held[slot])
                FFT::multiply_add (sum, state.history[slot], state.response[part], 0, sum.size);
        }
    }

    // The inverse works on the processor's own spectrum, so the sum is lent to it and taken back
    // by swapping, without a copy.
    std::swap (fft->spectrum, sum);
    fft->inverse();
    std::swap (fft->spectrum, sum);
    // Forward twice the transform, inverse n times: 4n over the round trip.
    const float scale = 0.25f / static_cast<float> (2 * block_size);
    // The first half completes the current block together with the stored tail. The tail is kept
    // unscaled and is overwritten only after it has been added.
    const float* result = fft->time_buffer.data();
    for (std::size_t i = 0; i < count; ++i)
        output[i] = result[i] * scale + tail[i] * scale;
    std::copy_n (result + count, count, tail.data());
}
} // namespace zk
