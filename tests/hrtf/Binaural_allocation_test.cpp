// Proves that the binaural audio path neither allocates nor frees once set up. This program
// replaces the global allocation functions to count calls made on the counting thread.
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include <gtest/gtest.h>

#include "DSP/Geometry/Speaker_setup_queries.h"
#include "DSP/HRTF/Binaural_renderer_host.h"
#include "DSP/Renderer/VBAP_mixer.h"
#include "hrtf/Binaural_test_support.h"

namespace
{
thread_local bool counting = false;
std::atomic<size_t> calls{0};

void* allocate (std::size_t size, std::size_t alignment)
{
    if (counting)
        ++calls;
    if (size == 0)
        size = 1;
    return alignment > alignof (std::max_align_t)
               ? std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
               : std::malloc (size);
}

void* allocate_or_throw (std::size_t size, std::size_t alignment)
{
    if (void* memory = allocate (size, alignment))
        return memory;
    throw std::bad_alloc();
}

void release (void* memory) noexcept
{
    if (counting && memory != nullptr)
        ++calls;
    std::free (memory);
}

// Counts allocations and frees on this thread while it lives.
class Memory_call_counter
{
public:
    Memory_call_counter()
    {
        calls = 0;
        counting = true;
    }
    ~Memory_call_counter() { counting = false; }
    size_t count() const { return calls.load(); }
};
} // namespace

void* operator new (std::size_t size)
{
    return allocate_or_throw (size, alignof (std::max_align_t));
}
void* operator new[] (std::size_t size)
{
    return allocate_or_throw (size, alignof (std::max_align_t));
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocate_or_throw (size, static_cast<std::size_t> (alignment));
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocate_or_throw (size, static_cast<std::size_t> (alignment));
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size, alignof (std::max_align_t));
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size, alignof (std::max_align_t));
}
void operator delete (void* memory) noexcept
{
    release (memory);
}
void operator delete[] (void* memory) noexcept
{
    release (memory);
}
void operator delete (void* memory, std::size_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::size_t) noexcept
{
    release (memory);
}
void operator delete (void* memory, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept
{
    release (memory);
}

namespace
{
using namespace orvn::test;
using zk::orvane::model::HRTFSettings;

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
    const std::vector<Case> cases{{"whole blocks", 256, 256}, {"framed blocks", 480, 480}, {"short calls", 256, 100}};
    const auto sources = awkward_sources();
    for (const auto& c : cases)
    {
        zk::HRTF_mixer mixer (HRTFSettings(), 48000.0, c.built_for, 8, *HRTFDatabase::getInstance());
        const auto in = make_noise (8, c.call_size);
        juce::AudioBuffer<float> out (2, c.call_size);
        mixer.render (in, out, sources, Matrix44f(), 1.0f, Matrix44f()); // warm-up
        Memory_call_counter counter;
        for (int block = 0; block < 200; ++block)
            mixer.render (in, out, sources, Matrix44f(), 1.0f, Matrix44f());
        EXPECT_EQ (counter.count(), 0u) << c.name;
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
    auto block = [&] { mixer.processBlock (in, out, sources, Matrix44f(), source_to_room, Vec3f (0.0f), 1.0f, true); };

    std::unique_ptr<Memory_call_counter> counter = std::make_unique<Memory_call_counter>();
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
    const size_t first_blocks = counter->count();
    counter.reset();
    ::testing::Test::RecordProperty ("memory_calls_in_first_blocks", static_cast<int> (first_blocks));

    Memory_call_counter steady;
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
    EXPECT_EQ (host->current_renderer()->get_settings().num_azimuths, 12);
    EXPECT_EQ (steady.count(), 0u);
}
} // namespace
