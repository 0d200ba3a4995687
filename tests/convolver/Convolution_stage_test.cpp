/*
 * Checks a single partitioned convolution stage, both its output and how it spreads its spectral
 * products over calls. A stretch of response is loaded partition by partition, then a signal goes
 * through in fixed blocks. The output is held against a direct convolution, the work against a
 * counter around the transform's multiply-add. That counter is static, shared by all stages here,
 * so it is cleared before each measured call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Convolution_reference.h"
#include "qx_dsp_convolver/Convolution_stage.h"
#include "qx_dsp_convolver/FFTProcessorVDSP.h"

namespace
{
using namespace convolver_test;

// The real transform, with the spectral multiply-adds counted by the elements they cover.
class Counting_fft : public qx::dsp::fft::FFTProcessorVDSP
{
public:
    using FFTProcessorVDSP::FFTProcessorVDSP;

    // Hides the base's static function rather than overriding it: the stage reaches this one
    // because it takes the transform as a template argument.
    static void multiply_add (Spectrum& acc, const Spectrum& a, const Spectrum& b, size_t from, size_t to)
    {
        elements += to - from;
        FFTProcessorVDSP::multiply_add (acc, a, b, from, to);
    }

    static inline size_t elements = 0;
};

using Stage = qx::dsp::Convolution_stage<Counting_fft>;

// Hands over the segment in whole partitions, in order, the last padded with zeros: 5 samples in
// partitions of 4 would give a second block of 1 sample and 3 zeros.
void load (Stage& stage, const std::vector<float>& segment, size_t partition_size)
{
    for (size_t start = 0; start < segment.size(); start += partition_size)
    {
        juce::AudioBuffer<float> block (1, static_cast<int> (partition_size));
        block.clear();
        block.copyFrom (
            0, 0, segment.data() + start, static_cast<int> (std::min (partition_size, segment.size() - start)));
        stage.add_ir_block (block, 0);
    }
}

// Runs blocks of block_size through the stage; returns its output and the elements
// multiplied in each call.
std::pair<std::vector<float>, std::vector<size_t>>
run (Stage& stage, const std::vector<float>& signal, size_t block_size)
{
    std::vector<float> output;
    std::vector<size_t> elements;
    juce::AudioBuffer<float> in (1, static_cast<int> (block_size)), out (1, static_cast<int> (block_size));
    for (size_t start = 0; start + block_size <= signal.size(); start += block_size)
    {
        in.copyFrom (0, 0, signal.data() + start, static_cast<int> (block_size));
        // Keeps the last call's samples out of the output even if the stage adds to what it finds.
        out.clear();
        Counting_fft::elements = 0;
        stage.process_block (in, 0, out, 0);
        elements.push_back (Counting_fft::elements);
        output.insert (output.end(), out.getReadPointer (0), out.getReadPointer (0) + block_size);
    }
    return {output, elements};
}

TEST (Convolution_stage, segment_output_starts_at_its_position_in_the_response)
{
    // The segment is to start D = 256 samples into the response. The second argument, D + N - P,
    // comes to 64 here, and to 0 for a one-block partition at the very start (D = 0, P = N).
    const size_t N = 64, P = 4 * N, D = 4 * N;
    Stage stage (P, D + N - P, N);
    const auto segment = random_samples (2 * P, 3);
    load (stage, segment, P);
    EXPECT_EQ (stage.size(), 2u);
    EXPECT_EQ (stage.buffer_size(), P);

    const auto signal = burst_then_silence_like (300, 40 * N);
    const auto [output, elements] = run (stage, signal, N);
    std::vector<double> delayed (D, 0.0);
    delayed.insert (delayed.end(), segment.begin(), segment.end());
    const auto expected = direct_convolution (signal, delayed, signal.size());
    EXPECT_LE (worst_error (output, expected, 0), 1e-5 * peak (expected));
}

TEST (Convolution_stage, products_of_later_blocks_are_spread_half_quarter_rest_over_four_block_partitions)
{
    const size_t N = 64, P = 4 * N, D = 4 * N;
    Stage stage (P, D + N - P, N);
    load (stage, random_samples (5 * P, 4), P);

    const auto [output, elements] = run (stage, random_samples (40 * N, 5), N);
    // The first boundary comes when D + N samples have arrived: block 4. Four later blocks
    // of 256 elements each are queued there: two go in the next block, then one, then one.
    const size_t first_boundary = D / N;
    for (size_t block = 0; block < first_boundary; ++block)
        EXPECT_EQ (elements[block], 0u) << block;
    for (size_t boundary = first_boundary; boundary + 4 <= elements.size(); boundary += 4)
    {
        // One of the five partitions is multiplied at the boundary itself, 258 elements. The other
        // four follow as 512 + 256 + 256 = 1024 = 4 * 256.
        EXPECT_EQ (elements[boundary], P + 2) << boundary;
        EXPECT_EQ (elements[boundary + 1], 2 * P) << boundary;
        EXPECT_EQ (elements[boundary + 2], P) << boundary;
        EXPECT_EQ (elements[boundary + 3], P) << boundary;
    }
}

TEST (Convolution_stage, one_block_partitions_do_the_queued_products_at_the_next_step)
{
    const size_t N = 64;
    Stage stage (N, 0, N);
    load (stage, random_samples (3 * N, 6), N);

    const auto [output, elements] = run (stage, random_samples (10 * N, 7), N);
    // Nothing is queued before the first step, so it does one product of 66 elements. Each later
    // step does 3 * 66 = 198: its own and the two queued by the step before.
    EXPECT_EQ (elements[0], N + 2);
    for (size_t block = 1; block < elements.size(); ++block)
        EXPECT_EQ (elements[block], 3 * (N + 2)) << block;
}

TEST (Convolution_stage, clone_has_the_same_response_and_a_fresh_state)
{
    const size_t N = 32;
    Stage stage (N, 0, N);
    const auto segment = random_samples (2 * N, 8);
    load (stage, segment, N);
    // Leaves noise in the original's history: a clone that took it along would add its tail to the
    // output below.
    run (stage, random_samples (8 * N, 9), N);

    auto copy = stage.clone();
    EXPECT_EQ (copy->size(), 2u);
    const auto signal = burst_then_silence_like (N, 6 * N);
    juce::AudioBuffer<float> in (1, static_cast<int> (N)), out (1, static_cast<int> (N));
    std::vector<float> output;
    for (size_t start = 0; start < signal.size(); start += N)
    {
        in.copyFrom (0, 0, signal.data() + start, static_cast<int> (N));
        out.clear();
        copy->process_block (in, 0, out, 0);
        output.insert (output.end(), out.getReadPointer (0), out.getReadPointer (0) + N);
    }
    const auto expected =
        direct_convolution (signal, std::vector<double> (segment.begin(), segment.end()), signal.size());
    EXPECT_LE (worst_error (output, expected, 0), 1e-5 * peak (expected));
}
} // namespace
