// Proves that the convolver's audio path allocates nothing once it has warmed up.
#include <gtest/gtest.h>

#include "Convolution_reference.h"
#include "common/Allocation_counter.h"
#include "qx_dsp_convolver/Convolver.h"

namespace
{
using namespace convolver_test;

// channel_count goes to set_ir, buffer_channels to the buffer and process_block, so long_response
// runs two groups on one buffer channel. call_size may be below or above block_size.
struct Audio_case
{
    const char* name;
    size_t block_size;
    size_t ir_length;
    int ir_channels;
    int channel_count;
    int buffer_channels;
    size_t call_size;
};

class Convolver_audio_path : public ::testing::TestWithParam<Audio_case>
{
};

TEST_P (Convolver_audio_path, allocates_nothing_after_warm_up)
{
    const auto& audio = GetParam();
    std::vector<std::vector<float>> ir;
    for (int channel = 0; channel < audio.ir_channels; ++channel)
        ir.push_back (random_samples (audio.ir_length, 10 + static_cast<unsigned> (channel)));
    qx::dsp::Convolver convolver (48000.0, audio.block_size);
    ASSERT_TRUE (convolver.set_ir (to_buffer (ir), 48000.0, audio.channel_count, 1.0f));

    juce::AudioBuffer<float> buffer (audio.buffer_channels, static_cast<int> (audio.call_size));
    // random_samples allocates, so fill has to run before the counter is made. The seed moves on
    // with each channel and call, so each block gets new noise.
    auto fill = [&, seed = 0u]() mutable
    {
        for (int channel = 0; channel < audio.buffer_channels; ++channel)
        {
            const auto samples = random_samples (audio.call_size, seed++);
            buffer.copyFrom (channel, 0, samples.data(), static_cast<int> (audio.call_size));
        }
    };
    // Allocations in these four calls are allowed. In short_calls they make up exactly one block:
    // 4 * 64 = 256 samples.
    for (int warm_up = 0; warm_up < 4; ++warm_up)
    {
        fill();
        convolver.process_block (buffer, audio.buffer_channels);
    }

    // Long enough to pass every stage's partition boundaries more than once.
    const size_t calls = 2 * convolver.plan.length / audio.call_size + 8;
    // In long_response the plan covers at least 48000 samples, so at least 2 * 48000 / 64 + 8 =
    // 1508 calls are counted.
    size_t counted = 0;
    for (size_t call = 0; call < calls; ++call)
    {
        fill();
        // Made anew in each pass, after fill, so that it sees process_block alone.
        const orvn_test::Allocation_counter counter;
        convolver.process_block (buffer, audio.buffer_channels);
        counted += counter.allocations();
    }
    EXPECT_EQ (counted, 0u);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          Convolver_audio_path,
                          ::testing::Values (Audio_case{"long_response", 64, 48000, 1, 2, 1, 64},
                                             Audio_case{"smallest_block", 8, 3000, 1, 1, 1, 8},
                                             Audio_case{"short_calls", 256, 4096, 1, 1, 1, 64},
                                             Audio_case{"calls_of_several_blocks", 64, 5000, 1, 1, 1, 256},
                                             Audio_case{"stereo", 128, 10000, 2, 2, 2, 128}),
                          [] (const auto& info) { return std::string (info.param.name); });

// Gives the zero expected above its meaning: a counter that missed allocations would pass that
// test too.
TEST (Allocation_counter, sees_allocations_on_its_thread)
{
    size_t counted = 0;
    {
        const orvn_test::Allocation_counter counter;
        auto* value = new std::vector<float> (100);
        orvn_test::keep (value);
        counted = counter.allocations();
        delete value;
    }
    // One allocation is the vector object, the other its 100 floats.
    EXPECT_EQ (counted, 2u);
}
} // namespace
