/*
 * Turns a speaker setup into per-output crossover coefficients, then filters audio blocks with
 * them. `rebuild` works out one high-pass and one low-pass and writes the fitting one to each
 * mapped output, both in the inspection filters and in `running`. `process` reads only `running`
 * and `has_subs`, so a block before the first successful `rebuild` passes unchanged.
 */
#include "Crossover_filters.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "Output_channel_map.h"
#include "orvn_math/Channel_lanes.h"

namespace
{
constexpr const char* too_few_outputs = "Not enough output channels. Please chose another device.";

// Usable for a second-order section at this rate; says why not in one log line.
bool usable (double frequency, double sample_rate, const char* what)
{
    // Both bounds are strict: at 48000 Hz, 23999 passes and 24000 does not. NaN and infinity fail
    // too.
    if (std::isfinite (frequency) && frequency > 0.0 && frequency < sample_rate / 2.0)
        return true;
    std::clog << "Crossover " << what << " " << frequency << " Hz is outside 0.." << sample_rate / 2.0
              << " Hz at this sample rate: the " << what << " is off." << std::endl;
    return false;
}

void assign (std::vector<juce::IIRFilter>& filters, std::size_t channel, const juce::IIRCoefficients& c, bool on)
{
    if (on)
        filters.at (channel).setCoefficients (c);
    else
        filters.at (channel).makeInactive();
}
} // namespace

void Crossover_filters::rebuild (const zk::orvane::model::Speaker_setup& setup,
                                 const std::vector<unsigned>& map,
                                 double sample_rate,
                                 int num_outputs)
{
    // Without a rate no coefficients can be computed, so the previous filters stay in place.
    if (sample_rate == 0.0)
        return;
    // Emptying first makes the resizes below create new elements, so no filter memory or setting
    // of the old layout survives.
    first.clear();
    second.clear();
    running.clear();

    const auto& speakers = setup.groups.at (0);
    const auto& subs = setup.groups.at (1);
    // The editor keeps the two cuts equal, but a stored setup may set them apart: each group
    // then keeps its own, and nothing here relies on their being equal.

    const bool low_on = usable (subs.lowcut_frequency, sample_rate, "low-pass");
    const bool high_on = usable (speakers.highcut_frequency, sample_rate, "high-pass");
    // An unusable cut must not reach the coefficient maker, which expects a frequency within the
    // band; the default coefficients merely fill the place.
    const auto low =
        low_on ? juce::IIRCoefficients::makeLowPass (sample_rate, subs.lowcut_frequency) : juce::IIRCoefficients();
    const auto high = high_on ? juce::IIRCoefficients::makeHighPass (sample_rate, speakers.highcut_frequency)
                              : juce::IIRCoefficients();

    const auto outputs = static_cast<std::size_t> (std::max (num_outputs, 0));
    first.resize (outputs);
    second.resize (outputs);
    running.resize (outputs);

    const auto place = [&] (const zk::orvane::model::Speaker_group& group, const juce::IIRCoefficients& c, bool on)
    {
        for (const auto& speaker : group.speakers)
        {
            if (speaker.output_channel < 0)
                continue;
            // An entry of 0xFFFFFFFF (no device output) is also beyond `outputs`, so it throws
            // below; a channel past the end of the map throws from `at`.
            const auto ch = static_cast<std::size_t> (map.at (static_cast<std::size_t> (speaker.output_channel)));
            if (ch >= outputs)
                throw std::invalid_argument (juce::translate (too_few_outputs).toStdString());
            assign (first, ch, c, on);
            assign (second, ch, c, on);
            auto& sections = running[ch];
            sections.on = on;
            std::copy (c.coefficients, c.coefficients + 5, sections.coefficients.begin());
        }
    };
    // Subs come second, so an output used by both groups ends up with the sub's setting.
    place (speakers, high, high_on);
    place (subs, low, low_on);
    has_subs = !subs.speakers.empty();
}

void Crossover_filters::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (!has_subs)
        return;
    // The block may have more or fewer channels than were configured; only those present in both
    // are touched.
    const auto n = std::min (static_cast<std::size_t> (buffer.getNumChannels()), running.size());
    const int count = buffer.getNumSamples();
    const int width = zk::lanes::width();
    std::array<Output_sections*, zk::lanes::max_width> group{};
    std::array<float*, zk::lanes::max_width> channels{};
    int filled = 0;
    for (std::size_t ch = 0; ch < n; ++ch)
    {
        // Skipping outputs that are off packs the lanes: with a width of 4 and outputs 0, 1, 3, 5
        // and 6 on, the first run takes 0, 1, 3, 5 and the one after the loop takes 6.
        if (!running[ch].on)
            continue;
        group[(std::size_t)filled] = &running[ch];
        channels[(std::size_t)filled] = buffer.getWritePointer (static_cast<int> (ch));
        if (++filled == width)
        {
            zk::run_section_pairs (group.data(), channels.data(), filled, count);
            filled = 0;
        }
    }
    if (filled > 0)
        zk::run_section_pairs (group.data(), channels.data(), filled, count);
}
