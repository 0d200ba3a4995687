#include "Crossover_filters.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "DSP/Math/Channel_lanes.h"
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
    // The editor keeps the two cuts equal, but a stored setup may set them apart: each group
    // then keeps its own, and nothing here relies on their being equal.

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

namespace
{
using Sections = std::array<Crossover_filters::Output_sections*, zk::lanes::max_width>;

// Up to W outputs side by side, one per lane, each with the arithmetic of the scalar pair of
// sections: the same results to the bit.
template <int W>
[[gnu::always_inline]] inline void
run_side_by_side (const Sections& sections, float* const* channels, int count, int num_samples) noexcept
{
    using V = zk::lanes::Floats<W>;
    V c[5]{}, u1{}, u2{}, w1{}, w2{};
    for (int lane = 0; lane < count; ++lane)
    {
        const auto& s = *sections[(std::size_t)lane];
        for (std::size_t k = 0; k < 5; ++k)
            c[k][lane] = s.coefficients[k];
        u1[lane] = s.state[0], u2[lane] = s.state[1], w1[lane] = s.state[2], w2[lane] = s.state[3];
    }
    zk::lanes::for_each_sample<W> (
        channels, count, num_samples, [&](V & x) __attribute__ ((always_inline)) {
            const V in = x;
            const V middle = c[0] * in + u1;
            u1 = c[1] * in - c[3] * middle + u2;
            u2 = c[2] * in - c[4] * middle;
            const V out = c[0] * middle + w1;
            w1 = c[1] * middle - c[3] * out + w2;
            w2 = c[2] * middle - c[4] * out;
            x = out;
        });
    for (int lane = 0; lane < count; ++lane)
    {
        float state[] = {u1[lane], u2[lane], w1[lane], w2[lane]};
        // As the filters do at the end of a block: denormals in the state become 0.
        for (auto& v : state)
            JUCE_SNAP_TO_ZERO (v);
        sections[(std::size_t)lane]->state = {state[0], state[1], state[2], state[3]};
    }
}

void run_baseline (const Sections& sections, float* const* channels, int count, int num_samples) noexcept
{
    run_side_by_side<4> (sections, channels, count, num_samples);
}

__attribute__ ((target ("avx2"))) void
run_avx2 (const Sections& sections, float* const* channels, int count, int num_samples) noexcept
{
    run_side_by_side<8> (sections, channels, count, num_samples);
}
} // namespace

void Crossover_filters::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (!has_subs)
        return;
    const auto n = std::min (static_cast<std::size_t> (buffer.getNumChannels()), running.size());
    const int count = buffer.getNumSamples();
    const bool wide = zk::lanes::use_avx2();
    const int width = wide ? 8 : 4;
    Sections group{};
    std::array<float*, zk::lanes::max_width> channels{};
    int filled = 0;
    const auto run = [&]
    {
        if (wide)
            run_avx2 (group, channels.data(), filled, count);
        else
            run_baseline (group, channels.data(), filled, count);
        filled = 0;
    };
    for (std::size_t ch = 0; ch < n; ++ch)
    {
        if (!running[ch].on)
            continue;
        group[(std::size_t)filled] = &running[ch];
        channels[(std::size_t)filled] = buffer.getWritePointer (static_cast<int> (ch));
        if (++filled == width)
            run();
    }
    if (filled > 0)
        run();
}
