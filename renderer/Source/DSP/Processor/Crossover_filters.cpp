#include "Crossover_filters.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "Output_channel_map.h"

namespace
{
constexpr const char* too_few_outputs = "Not enough output channels. Please chose another device.";

// Usable for a second-order section at this rate; says why not in one log line.
bool usable (double frequency, double sample_rate, const char* what)
{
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
    if (sample_rate == 0.0)
        return;
    first.clear();
    second.clear();
    running.clear();

    const auto& speakers = setup.groups.at (0);
    const auto& subs = setup.groups.at (1);
    jassert (subs.lowcut_frequency == speakers.highcut_frequency);

    const bool low_on = usable (subs.lowcut_frequency, sample_rate, "low-pass");
    const bool high_on = usable (speakers.highcut_frequency, sample_rate, "high-pass");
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
    place (speakers, high, high_on);
    place (subs, low, low_on);
    has_subs = !subs.speakers.empty();
}

void Crossover_filters::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (!has_subs)
        return;
    const auto n = std::min (static_cast<std::size_t> (buffer.getNumChannels()), running.size());
    const int count = buffer.getNumSamples();
    for (std::size_t ch = 0; ch < n; ++ch)
    {
        auto& sections = running[ch];
        if (!sections.on)
            continue;
        const auto [c0, c1, c2, c3, c4] = sections.coefficients;
        float u1 = sections.state[0], u2 = sections.state[1], w1 = sections.state[2], w2 = sections.state[3];
        float* samples = buffer.getWritePointer (static_cast<int> (ch));
        for (int i = 0; i < count; ++i)
        {
            const float in = samples[i];
            const float middle = c0 * in + u1;
            u1 = c1 * in - c3 * middle + u2;
            u2 = c2 * in - c4 * middle;
            const float out = c0 * middle + w1;
            w1 = c1 * middle - c3 * out + w2;
            w2 = c2 * middle - c4 * out;
            samples[i] = out;
        }
        // As the filters do at the end of a block: denormals in the state become 0.
        JUCE_SNAP_TO_ZERO (u1);
        JUCE_SNAP_TO_ZERO (u2);
        JUCE_SNAP_TO_ZERO (w1);
        JUCE_SNAP_TO_ZERO (w2);
        sections.state = {u1, u2, w1, w2};
    }
}
