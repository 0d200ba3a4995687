#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "Convolution_stage_base.h"

namespace qx::dsp
{
// Uniformly partitioned overlap-add convolution of one segment of a response: partitions of
// P samples transformed at size 2P, starting `offset` samples late so that the segment's
// first output lands on time. The products of all but the first partition are queued as
// work items and spread over the blocks until the next partition boundary.
template <typename FFTProcessor> class Convolution_stage final : public Convolution_stage_base
{
public:
    using Spectrum = typename FFTProcessor::Spectrum;

    struct Work_item
    {
        Spectrum* acc;
        const Spectrum* input;
        const Spectrum* ir;
        size_t from;
        size_t to;
    };

    Convolution_stage (size_t partition_size, size_t offset, size_t block_size)
        : Convolution_stage (partition_size, offset, block_size, false)
    {
    }

    void add_ir_block (const juce::AudioBuffer<float>& block, int /*channel*/) override
    {
        const size_t available = std::min (partition_size, static_cast<size_t> (block.getNumSamples()));
        fft.forward (block.getReadPointer (0), available);
        ir_spectra.push_back (fft.spectrum);
        accumulators.emplace_back (partition_size + 2);
        pending.reserve (items_per_boundary());
    }

    size_t size() const override { return ir_spectra.size(); }

    size_t buffer_size() const override { return partition_size; }

    void process_block (const juce::AudioBuffer<float>& in,
                        int in_channel,
                        juce::AudioBuffer<float>& out,
                        int out_channel) override
    {
        const float* input = in.getReadPointer (in_channel);
        float* destination = out.getWritePointer (out_channel);
        const size_t total = static_cast<size_t> (std::min (in.getNumSamples(), out.getNumSamples()));
        // Longer calls are cut into blocks so that the input queue stays bounded.
        for (size_t start = 0; start < total; start += block_size)
        {
            const size_t count = std::min (block_size, total - start);
            process_samples (input + start, destination + start, count);
        }
    }

    std::shared_ptr<Convolution_stage_base> clone() const override
    {
        std::shared_ptr<Convolution_stage> copy (new Convolution_stage (partition_size, offset, block_size, false));
        copy->ir_spectra = ir_spectra;
        for (size_t i = 0; i < ir_spectra.size(); ++i)
            copy->accumulators.emplace_back (partition_size + 2);
        copy->pending.reserve (items_per_boundary());
        return copy;
    }

private:
    Convolution_stage (size_t partition_size_, size_t offset_, size_t block_size_, bool announce)
        : partition_size (partition_size_), offset (offset_), block_size (block_size_),
          fft (2 * partition_size_, announce), tail (partition_size_ + 2, 0.0f), input_spectrum (partition_size_ + 2),
          block_output (block_size_, 0.0f)
    {
        // Capacities cover the steady state, so processing never allocates.
        input_fifo.reserve (2 * block_size);
        output_fifo.reserve (4 * block_size);
        history.reserve (offset + partition_size + block_size);
    }

    void process_samples (const float* input, float* destination, size_t count)
    {
        // Whole blocks with nothing queued take the short way past both queues; the result
        // is the same as going through them.
        if (count == block_size && input_fifo.empty() && output_fifo.empty())
        {
            history.insert (history.end(), input, input + count);
            take_block();
            for (size_t i = 0; i < count; ++i)
                destination[i] += block_output[i];
            return;
        }

        input_fifo.insert (input_fifo.end(), input, input + count);
        if (input_fifo.size() >= block_size)
        {
            history.insert (history.end(), input_fifo.begin(), input_fifo.begin() + difference (block_size));
            input_fifo.erase (input_fifo.begin(), input_fifo.begin() + difference (block_size));
            take_block();
            output_fifo.insert (output_fifo.end(), block_output.begin(), block_output.end());
        }
        if (output_fifo.size() >= count)
        {
            for (size_t i = 0; i < count; ++i)
                destination[i] += output_fifo[i];
            output_fifo.erase (output_fifo.begin(), output_fifo.begin() + difference (count));
        }
    }

    // Convolves the block just added to the history into block_output.
    void take_block()
    {
        if (history.size() < partition_size + offset)
            work_off_pending (history.size());
        else
            partition_boundary();

        // Before the first boundary both the output and the tail are silent.
        const size_t count = history.size();
        if (count >= offset && transformed)
        {
            const size_t position = count - offset;
            const float scale = 0.25f / static_cast<float> (2 * partition_size);
            const float* output = fft.time_buffer.data();
            for (size_t i = 0; i < block_size; ++i)
                block_output[i] = output[position + i] * scale + tail[position + i] * scale;
        }
        else
            std::fill (block_output.begin(), block_output.end(), 0.0f);
    }

    // After the j-th block past a boundary at most 1 - (j + 1) N / P of the queue is left.
    void work_off_pending (size_t count)
    {
        if (pending_length() == 0)
            return;
        const float done = static_cast<float> (static_cast<double> (count) - static_cast<double> (offset) +
                                               static_cast<double> (block_size));
        const float left = 1.0f - done / static_cast<float> (partition_size);
        while (pending_length() > 0 &&
               static_cast<float> (pending_length()) > static_cast<float> (pending_total) * left)
            perform_next_item();
    }

    void partition_boundary()
    {
        std::copy_n (fft.time_buffer.begin() + difference (partition_size), partition_size, tail.begin());
        while (pending_length() > 0)
            perform_next_item();

        fft.forward (history.data(), partition_size);
        // Exchanging the arrays gives input_spectrum the result without copying it.
        std::swap (input_spectrum, fft.spectrum);
        history.erase (history.begin(), history.begin() + difference (partition_size));

        const size_t blocks = ir_spectra.size();
        if (blocks == 0)
        {
            transformed = false;
            return;
        }
        FFTProcessor::multiply_add (accumulator (0), input_spectrum, ir_spectra[0], 0, partition_size + 2);
        queue_later_products();

        // The finished accumulator goes to the transform; the spectrum it gets back is cleared
        // and collects the partition furthest ahead. The time buffer then holds the output
        // partition until the next boundary.
        std::swap (fft.spectrum, accumulator (0));
        fft.inverse();
        transformed = true;
        accumulator (0).clear();
        front = (front + 1) % blocks;
    }

    void queue_later_products()
    {
        pending.clear();
        pending_head = 0;
        const size_t chunk = chunk_length();
        for (size_t k = 1; k < ir_spectra.size(); ++k)
            for (size_t from = 0; from < partition_size; from += chunk)
                pending.push_back ({&accumulator (k),
                                    &input_spectrum,
                                    &ir_spectra[k],
                                    from,
                                    std::min (partition_size + 2, from + chunk)});
        pending_total = pending_length();
    }

    // Items are whole multiples of 8 complex values, sized so that the queue of one
    // boundary holds about one item per block until the next.
    size_t chunk_length() const
    {
        const size_t blocks_per_partition = std::max<size_t> (partition_size / block_size, 1);
        const size_t later_blocks = ir_spectra.empty() ? 0 : ir_spectra.size() - 1;
        const size_t aligned = later_blocks * (partition_size + 2) / blocks_per_partition / 8 * 8;
        const size_t chunk = std::min (aligned, partition_size + 2);
        return chunk == 0 ? partition_size + 2 : chunk;
    }

    size_t items_per_boundary() const
    {
        const size_t chunk = chunk_length();
        const size_t later_blocks = ir_spectra.empty() ? 0 : ir_spectra.size() - 1;
        return later_blocks * ((partition_size + chunk - 1) / chunk);
    }

    void perform_next_item()
    {
        const Work_item& item = pending[pending_head++];
        FFTProcessor::multiply_add (*item.acc, *item.input, *item.ir, item.from, item.to);
        if (pending_head == pending.size())
        {
            pending.clear();
            pending_head = 0;
        }
    }

    size_t pending_length() const { return pending.size() - pending_head; }

    // The k-th accumulator from the front collects the output k boundaries ahead.
    Spectrum& accumulator (size_t k) { return accumulators[(front + k) % accumulators.size()]; }

    static std::ptrdiff_t difference (size_t count) { return static_cast<std::ptrdiff_t> (count); }

    size_t partition_size;
    size_t offset;
    size_t block_size;
    FFTProcessor fft;
    std::vector<float> history;
    bool transformed = false; // the time buffer holds an output partition (not response loading)
    std::vector<float> tail;
    Spectrum input_spectrum;
    std::deque<Spectrum> ir_spectra;   // a deque keeps queued work items' pointers valid
    std::deque<Spectrum> accumulators; // rotated through `front` instead of being moved
    size_t front = 0;
    std::vector<Work_item> pending; // consumed from pending_head on
    size_t pending_head = 0;
    size_t pending_total = 0;
    std::vector<float> block_output;
};
} // namespace qx::dsp
