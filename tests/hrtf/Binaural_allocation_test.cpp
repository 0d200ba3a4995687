// Proves that the binaural audio path neither allocates nor frees once set up.
#include <thread>

#include <gtest/gtest.h>

#include "DSP/HRTF/Binaural_renderer_host.h"
#include "DSP/Renderer/VBAP_mixer.h"
#include "common/Allocation_counter.h"
#include "hrtf/Binaural_test_support.h"
#include "orvn_geometry/Speaker_setup_queries.h"

namespace
{
using namespace orvn::test;
using zk::orvane::model::HRTFSettings;

// Gives eight sources at one spot on the left, then turns all but the first into an edge case: a
// NaN or huge coordinate, the origin, zero gain, a direct output, or a channel number. With the
// eight-channel noise used here, valid channels are 0 to 7, so the default of 40 lies outside the
// input while an argument of 7 stays inside it.
std::vector<zk::orvane::model::Source> awkward_sources (int beyond_the_input = 40)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto sources = make_sources (8, -1.0, 0.1, 0.0);
    sources[1].position.x = nan;
    sources[2].position.x = 1.0e6;
    sources[3].position.z = -1.0e30;
    sources[4].position = {};
    sources[5].gain = 0.0;
    sources[6].direct_output_channel = 3;
    sources[7].channel = beyond_the_input;
    return sources;
}

TEST (Binaural_allocation, rendering_neither_allocates_nor_frees)
{
    struct Case
    {
        const char* name;
        int built_for;
        int call_size;
    };
    // The third case makes calls shorter than the size the mixer was built for: 200 calls of 100
    // samples are 20000 samples, or 78 blocks of 256 with 32 left over, so block boundaries fall
    // at changing places inside the calls.
    const std::vector<Case> cases{{"whole blocks", 256, 256}, {"framed blocks", 480, 480}, {"short calls", 256, 100}};
    const auto sources = awkward_sources();
    for (const auto& c : cases)
    {
        zk::HRTF_mixer mixer (HRTFSettings(), 48000.0, c.built_for, 8, *HRTFDatabase::getInstance());
        const auto in = make_noise (8, c.call_size);
        juce::AudioBuffer<float> out (2, c.call_size);
        mixer.render (in, out, sources, Matrix44f(), 1.0f, Matrix44f()); // warm-up
        // Created after the mixer, the buffers and the warm-up call, so that only the 200 renders
        // below are counted.
        orvn_test::Allocation_counter counter;
        for (int block = 0; block < 200; ++block)
            mixer.render (in, out, sources, Matrix44f(), 1.0f, Matrix44f());
        EXPECT_EQ (counter.calls(), 0u) << c.name;
    }
}

TEST (Binaural_allocation, the_loudspeaker_mixer_renders_binaurally_without_memory_calls_even_across_a_rebuild)
{
    zk::VBAP_mixer mixer{zk::Binaural_renderer_host::prebuilt_factory()};
    const auto setup = zk::orvane::model::get_default_speaker_setup();
    mixer.set_speakers (setup.groups[0].speakers, {0, 1}, true);
    mixer.sample_rate = 48000.0f;
    const Matrix44f source_to_room = zk::orvane::model::get_source_space_to_room_space_matrix (setup);
    // The loudspeaker mixer reports (and so logs) a source on a channel the block does not have.
    const auto sources = awkward_sources (7);
    const auto in = make_noise (8, 256);
    juce::AudioBuffer<float> out (2, 256);
    // Captures by reference, so a later change to mixer.hrtf_settings takes effect with the next
    // block.
    auto block = [&] { mixer.processBlock (in, out, sources, Matrix44f(), source_to_room, Vec3f (0.0f), 1.0f, true); };

    // Held by pointer so that it can be ended before the steady count begins; its total for the
    // first blocks is recorded but not required to be zero.
    std::unique_ptr<orvn_test::Allocation_counter> counter = std::make_unique<orvn_test::Allocation_counter>();
    block(); // hands out the host made beforehand
    auto* host = dynamic_cast<zk::Binaural_renderer_host*> (mixer.hrtf_mixer.get());
    ASSERT_NE (host, nullptr);
    for (int i = 0; i < 10000 && host->current_renderer() == nullptr; ++i)
    {
        block();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_NE (host->current_renderer(), nullptr);
    // The mixer's own per-source state is made on a source's first block.
    const size_t first_blocks = counter->calls();
    counter.reset();
    ::testing::Test::RecordProperty ("memory_calls_in_first_blocks", static_cast<int> (first_blocks));

    orvn_test::Allocation_counter steady;
    for (int i = 0; i < 200; ++i)
        block();
    // A settings change: the rebuild and the swap happen while blocks keep coming.
    mixer.hrtf_settings.dataset = "MIT-KEMAR-NRM";
    mixer.hrtf_settings.num_azimuths = 12;
    for (int i = 0; i < 10000 && host->current_renderer()->get_settings().num_azimuths != 12; ++i)
    {
        block();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // Without a finished swap, the zero below would say nothing about rebuilding.
    EXPECT_EQ (host->current_renderer()->get_settings().num_azimuths, 12);
    EXPECT_EQ (steady.calls(), 0u);
}
} // namespace
