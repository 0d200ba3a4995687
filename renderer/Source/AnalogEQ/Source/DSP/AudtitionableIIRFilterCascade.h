#pragma once

#include <cstddef>

namespace AnalogEQ
{
    // Runs one filter model's bands in series, either plainly or in audition mode, where the output
    // is what one band adds: the main chain minus a reference chain that leaves that band out.
    template <typename Model>
    class AudtitionableIIRFilterCascade
    {
    public:
        static constexpr std::size_t numBands = Model::numBands;

        Model model;

        void tick (float* const* channels, int numSamples) noexcept
        {
            float* samples = channels[0];
            for (int i = 0; i < numSamples; ++i)
                samples[i] = process_main (samples[i]);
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
    };
} // namespace AnalogEQ
