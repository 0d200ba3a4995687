#pragma once

#include <algorithm>

#include <juce_audio_basics/juce_audio_basics.h>

namespace zk
{
// Regroups calls of any length into blocks of exactly block_size samples, for processing
// that only works on whole blocks, at the cost of block_size samples of latency. The
// input is gathered per channel; the output (two channels) is added to the caller's.
class Block_framer
{
public:
    Block_framer (int input_channels, int block_size)
        : pending (std::max (input_channels, 1), block_size), block_out (2, block_size), fifo (2, 2 * block_size),
          size (block_size)
    {
        pending.clear();
        fifo.clear();
        fifo_count = block_size; // the latency: one block of silence
    }

    // Takes samples start .. start + total - 1 of in (total at most block_size) and adds
    // as many output samples to out from start on. process (const juce::AudioBuffer<float>&
    // block_in, juce::AudioBuffer<float>& block_out) is called for each completed block;
    // block_out is cleared beforehand.
    template <typename Process>
    void process (const juce::AudioBuffer<float>& in,
                  juce::AudioBuffer<float>& out,
                  int start,
                  int total,
                  Process&& process_block)
    {
        const int channels = std::min (in.getNumChannels(), pending.getNumChannels());
        total = std::clamp (total, 0, size);
        for (int done = 0; done < total;)
        {
            const int count = std::min (total - done, size - filled);
            for (int channel = 0; channel < channels; ++channel)
                pending.copyFrom (channel, filled, in, channel, start + done, count);
            filled += count;
            done += count;
            if (filled == size)
            {
                block_out.clear();
                process_block (static_cast<const juce::AudioBuffer<float>&> (pending), block_out);
                push (block_out);
                filled = 0;
            }
        }
        pop_into (out, start, total);
    }

private:
    void push (const juce::AudioBuffer<float>& block)
    {
        const int capacity = fifo.getNumSamples();
        int write = (fifo_read + fifo_count) % capacity;
        for (int i = 0; i < size;)
        {
            const int count = std::min (size - i, capacity - write);
            for (int channel = 0; channel < 2; ++channel)
                fifo.copyFrom (channel, write, block, channel, i, count);
            i += count;
            write = (write + count) % capacity;
        }
        fifo_count = std::min (fifo_count + size, capacity);
    }

    void pop_into (juce::AudioBuffer<float>& out, int start, int total)
    {
        const int capacity = fifo.getNumSamples();
        const int channels = std::min (out.getNumChannels(), 2);
        total = std::min (total, fifo_count);
        for (int i = 0; i < total;)
        {
            const int count = std::min (total - i, capacity - fifo_read);
            for (int channel = 0; channel < channels; ++channel)
                out.addFrom (channel, start + i, fifo, channel, fifo_read, count);
            i += count;
            fifo_read = (fifo_read + count) % capacity;
            fifo_count -= count;
        }
    }

    juce::AudioBuffer<float> pending;
    juce::AudioBuffer<float> block_out;
    juce::AudioBuffer<float> fifo;
    int size;
    int filled = 0;
    int fifo_read = 0;
    int fifo_count = 0;
};
} // namespace zk
