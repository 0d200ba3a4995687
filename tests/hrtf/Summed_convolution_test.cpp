/*
 * Feeds random signals to several inputs block by block, in a pattern chosen by each case, and
 * compares the single mixed output with a reference computed afterwards. One convolution object
 * sees all the blocks in order, because tails carry over from one block to the next. The pattern
 * is asked again while the output is checked, so it must depend on nothing but its two arguments.
 */
#include <gmock/gmock.h>
#include <juce_core/juce_core.h>

#include "DSP/HRTF/Summed_convolution.h"

namespace
{
struct Feed_case
{
    const char* what;
    // Whether input k is fed in block b.
    std::function<bool (int input, int block)> fed;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of raw
// bytes.
void PrintTo (const Feed_case& c, std::ostream* os)
{
    *os << c.what;
}

class Summed_convolution_cases : public testing::TestWithParam<Feed_case>
{
};

// Each input convolved on its own in the time domain, in double precision, and summed: the
// summed-spectrum path must give the same, including the tails of inputs that went silent.
TEST_P (Summed_convolution_cases, equals_the_sum_of_each_input_convolved_on_its_own)
{
    constexpr int block = 64;
    constexpr int blocks = 24;
    // Responses of several partition counts, one of a single sample and one empty.
    const std::vector<int> lengths{150, 64, 1, 0, 200};
    const int inputs = static_cast<int> (lengths.size());
    // The fixed seed makes responses and signals repeat from run to run.
    juce::Random random (5);
    std::vector<std::vector<float>> responses;
    zk::Summed_convolution convolution (inputs, block);
    for (int k = 0; k < inputs; ++k)
    {
        auto& response = responses.emplace_back (static_cast<size_t> (lengths[static_cast<size_t> (k)]));
        for (auto& sample : response)
            sample = random.nextFloat() - 0.5f;
        convolution.set_response (k, response.data(), static_cast<int> (response.size()));
    }

    // Blocks that are not fed stay zero here, so the reference treats them as silence.
    std::vector<std::vector<float>> fed_signal (static_cast<size_t> (inputs),
                                                std::vector<float> (static_cast<size_t> (block * blocks), 0.0f));
    juce::AudioBuffer<float> feeds (inputs, block);
    std::vector<bool> fed (static_cast<size_t> (inputs));
    std::vector<float> output (static_cast<size_t> (block * blocks));
    for (int b = 0; b < blocks; ++b)
    {
        // Without this, an input skipped in this block would still hold its samples from an
        // earlier one.
        feeds.clear();
        for (int k = 0; k < inputs; ++k)
        {
            fed[static_cast<size_t> (k)] = GetParam().fed (k, b);
            if (!fed[static_cast<size_t> (k)])
                continue;
            for (int i = 0; i < block; ++i)
            {
                const float sample = random.nextFloat() * 2.0f - 1.0f;
                feeds.setSample (k, i, sample);
                fed_signal[static_cast<size_t> (k)][static_cast<size_t> (b * block + i)] = sample;
            }
        }
        // Called even when no input is fed, since the tails of earlier blocks still have to be
        // played.
        convolution.process (feeds, fed, output.data() + b * block);
    }

    auto any_fed = [&] (int b)
    {
        for (int k = 0; k < inputs; ++k)
            if (GetParam().fed (k, b))
                return true;
        return false;
    };
    double tail_energy = 0.0;
    bool rings_out = false;
    for (int n = 0; n < block * blocks; ++n)
    {
        double expected = 0.0;
        for (int k = 0; k < inputs; ++k)
        {
            const auto& response = responses[static_cast<size_t> (k)];
            // The bound j <= n stops at the start of the signal: at n = 70 the 150-sample response
            // uses only j = 0 to 70.
            for (int j = 0; j < static_cast<int> (response.size()) && j <= n; ++j)
                expected += static_cast<double> (response[static_cast<size_t> (j)]) *
                            fed_signal[static_cast<size_t> (k)][static_cast<size_t> (n - j)];
        }
        ASSERT_NEAR (output[static_cast<size_t> (n)], expected, 2.0e-5) << "sample " << n;
        // The first block in which every input is silent after some were fed: only tails play.
        if (n / block > 0 && !any_fed (n / block) && any_fed (n / block - 1))
        {
            rings_out = true;
            tail_energy += expected * expected;
        }
    }
    if (rings_out)
    {
        // Guards against an empty comparison: if the expected tail were itself near zero, an
        // output that dropped it would still pass. In block 10 the tail comes from the 200-sample
        // response alone.
        EXPECT_GT (tail_energy, 0.1) << "the tails of inputs that went silent";
    }
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (
    Summed_convolution,
    Summed_convolution_cases,
    testing::Values (Feed_case{"every_input_in_every_block", [] (int, int) { return true; }},
                     Feed_case{"inputs_that_go_silent_ring_out", [] (int k, int b) { return b < 6 + k; }},
                     Feed_case{"inputs_that_start_late", [] (int k, int b) { return b >= 3 * k; }},
                     Feed_case{"inputs_fed_now_and_then", [] (int k, int b) { return (b + k) % 3 == 0; }},
                     Feed_case{"no_input_at_all", [] (int, int) { return false; }}),
    [] (const testing::TestParamInfo<Feed_case>& info) { return std::string (info.param.what); });
} // namespace
