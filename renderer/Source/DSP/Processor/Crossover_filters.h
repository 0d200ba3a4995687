#pragma once

#include <array>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "DSP/Renderer/Section_pairs.h"

// The subwoofer crossover: two second-order Butterworth sections in series per device
// output (a fourth-order Linkwitz-Riley pair), high-pass on speaker outputs at the
// SPEAKER group's highcut, low-pass on subwoofer outputs at the SUB group's lowcut.
// Outputs of no speaker pass unchanged.
class Crossover_filters
{
public:
    // Throws std::out_of_range without a SUB group, std::invalid_argument ("Not enough
    // output channels. Please chose another device.") for a speaker mapped beyond the
    // outputs. A frequency of 0 or at or above half the sample rate turns that side off,
    // with one log line.
    void rebuild (const zk::orvane::model::Speaker_setup& setup,
                  const std::vector<unsigned>& map,
                  double sample_rate,
                  int num_outputs);

    // Filters the outputs in place when the SUB group has speakers. Audio thread.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    std::size_t size() const { return first.size(); }
    bool active() const { return has_subs; }

    // The two sections of each output as set up, for inspection; process runs its own copy
    // of their coefficients.
    std::vector<juce::IIRFilter> first;
    std::vector<juce::IIRFilter> second;

    // Both sections of one output in one pass, with no lock: the same arithmetic as the
    // filters above, sample for sample; outputs run side by side, one per vector lane.
    using Output_sections = zk::Section_pair;

private:
    std::vector<Output_sections> running; // per output
    bool has_subs = false;
};
