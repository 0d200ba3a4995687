#pragma once

#include <array>

#include <juce_audio_basics/juce_audio_basics.h>

namespace zk
{
// Two equal second-order sections in series on one channel (one side of a fourth-order
// Linkwitz-Riley crossover), with the arithmetic of two juce::IIRFilter calls in a row,
// sample for sample and to the bit, but with no lock and in one pass.
struct Section_pair
{
    std::array<float, 5> coefficients{}; // the same for both sections
    std::array<float, 4> state{};        // the first section's two, then the second's
    bool on = false;

    void set (const juce::IIRCoefficients& c) noexcept
    {
        std::copy (c.coefficients, c.coefficients + 5, coefficients.begin());
        on = true;
    }
};

// Filters count channels (at most lanes::width()) in place, each with its own pair, the
// channels side by side in the lanes of a vector: independent filters overlap instead of
// waiting on each other's results. The pairs' on flags are not looked at.
void run_section_pairs (Section_pair* const* pairs, float* const* channels, int count, int num_samples) noexcept;
} // namespace zk
