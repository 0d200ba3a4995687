#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "LaneVector.h"

namespace AnalogEQ
{
// Runs one filter model's bands in series, either plainly or in audition mode, where the output
// is what one band adds: the main chain minus a reference chain that leaves that band out.
template <typename Model> class AudtitionableIIRFilterCascade
{
public:
    static constexpr std::size_t numBands = Model::numBands;

    Model model;

    // Bands run as a wavefront: at step t band b filters sample t - b, so all bands advance
    // together, four lanes per vector operation, instead of waiting on each other sample by
    // sample. Every band sees the same inputs in the same order as in series: the result is the
    // same to the bit.
    void tick (float* const* channels, int numSamples) noexcept
    {
        float* samples = channels[0];
        if constexpr (numBands % 4 != 0)
        {
            for (int i = 0; i < numSamples; ++i)
                samples[i] = process_main (samples[i]);
        }
        else
        {
            constexpr int latency = int (numBands) - 1;
            const int steps = numSamples + latency;
            std::array<float, numBands> carry{};
            int t = 0;
            // Filling and draining the wavefront: only some bands have a sample to work on.
            for (; t < steps && !(t >= latency && t < numSamples); ++t)
                partial_step (samples, numSamples, t, carry);
            if (t == latency && t < numSamples)
                t = full_steps (samples, numSamples, carry);
            for (; t < steps; ++t)
                partial_step (samples, numSamples, t, carry);
        }
    }

    void tick_audition (float* const* channels, int numSamples, int auditionBand, int channel) noexcept
    {
        const float* input = channels[channel];
        float* output = channels[0];
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = input[i];
            output[i] = process_main (x) - process_reference (x, auditionBand);
        }
    }

    float process_main (float x) noexcept
    {
        for (std::size_t band = 0; band < numBands; ++band)
            x = model.tick_lane (band, x);
        return x;
    }

    // The reference lanes with one band left out; their states only move while auditioning.
    float process_reference (float x, int skippedBand) noexcept
    {
        for (std::size_t band = 0; band < numBands; ++band)
            if (static_cast<int> (band) != skippedBand)
                x = model.tick_lane (numBands + band, x);
        return x;
    }

private:
    static constexpr std::size_t vectors = numBands / 4;

    void partial_step (float* samples, int numSamples, int t, std::array<float, numBands>& carry) noexcept
    {
        constexpr int latency = int (numBands) - 1;
        std::array<float, numBands> lanes;
        lanes[0] = t < numSamples ? samples[t] : 0.0f;
        for (std::size_t band = 1; band < numBands; ++band)
            lanes[band] = carry[band - 1];

        const int first = std::max (0, t - numSamples + 1);
        const int last = std::min (latency, t);
        for (int band = first; band <= last; ++band)
            lanes[(std::size_t)band] = model.tick_lane ((std::size_t)band, lanes[(std::size_t)band]);

        if (last == latency && t >= latency)
            samples[t - latency] = lanes[numBands - 1];
        carry = lanes;
    }

    // The steps where every band is busy, with the main chain held in registers.
    int full_steps (float* samples, int numSamples, std::array<float, numBands>& carry) noexcept
    {
        constexpr int latency = int (numBands) - 1;
        auto lanes = model.load_main_lanes();
        std::array<Float4, vectors> outputs;
        for (std::size_t k = 0; k < vectors; ++k)
            outputs[k] = load4 (carry.data() + 4 * k);

        for (int t = latency; t < numSamples; ++t)
        {
            const float x = samples[t];
            std::array<Float4, vectors> inputs;
            inputs[0] = __builtin_shufflevector (Float4{x, x, x, x}, outputs[0], 0, 4, 5, 6);
            for (std::size_t k = 1; k < vectors; ++k)
                inputs[k] = __builtin_shufflevector (outputs[k - 1], outputs[k], 3, 4, 5, 6);
            for (std::size_t k = 0; k < vectors; ++k)
                outputs[k] = Model::tick_vector (lanes, k, inputs[k]);
            samples[t - latency] = outputs[vectors - 1][3];
        }

        model.store_main_lanes (lanes);
        for (std::size_t k = 0; k < vectors; ++k)
            store4 (carry.data() + 4 * k, outputs[k]);
        return numSamples;
    }
};
} // namespace AnalogEQ
