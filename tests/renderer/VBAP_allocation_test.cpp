#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "DSP/Renderer/Level_analyzer.h"
#include "DSP/Renderer/VBAP_mixer.h"
#include "Mixer_test_support.h"
#include "geometry/Standard_layouts.h"

// Counts the allocations of the thread that asks for it; the replacement serves
// the whole program.
namespace
{
thread_local bool counting = false;
std::atomic<long> allocations{0};

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc (size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

struct Counting_scope
{
    Counting_scope()
    {
        allocations = 0;
        counting = true;
    }
    ~Counting_scope() { counting = false; }
};
} // namespace

// Every form of the global allocation functions, so that no allocation reaches a
// library's own operator new and is then freed here.
void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    const auto align = static_cast<std::size_t> (alignment);
    if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

namespace
{
using namespace mixer_test;

constexpr int source_count = 256;
constexpr int block = 256;

// Sources spread over the sphere, turning a little every block so that many of
// them change triangles; every 17th one has no usable position now and then.
void move_sources (std::vector<Source>& sources, int block_index)
{
    for (int i = 0; i < source_count; ++i)
    {
        const float azimuth = 0.05f * static_cast<float> (block_index) + 0.7f * static_cast<float> (i);
        const float elevation = std::sin (0.03f * static_cast<float> (block_index + i)) * 1.2f;
        Vec3f p{std::sin (azimuth) * std::cos (elevation),
                std::sin (elevation),
                -std::cos (azimuth) * std::cos (elevation)};
        if (i % 17 == 0 && block_index % 5 == 0)
            p.x = std::nanf ("");
        sources[static_cast<std::size_t> (i)].__set_position (position_of (p));
    }
}

struct Allocation_case
{
    const char* name;
    std::function<std::vector<Speaker>()> make;
};

void PrintTo (const Allocation_case& c, std::ostream* os)
{
    *os << c.name;
}

class Mixer_allocations : public ::testing::TestWithParam<Allocation_case>
{
};

TEST_P (Mixer_allocations, None_after_warm_up)
{
    const auto speakers = GetParam().make();
    const int outputs = static_cast<int> (speakers.size());
    zk::VBAP_mixer mixer;
    mixer.sample_rate = 48000.0f;
    mixer.set_speakers (speakers, straight_map (outputs), true);
    const Vec3f listener = mixer.processed_speakers.center;

    std::vector<Source> sources;
    for (int i = 0; i < source_count; ++i)
        sources.push_back (source_on (i, {}));
    const auto in = filled (source_count, block, 0.25f);
    juce::AudioBuffer<float> out (outputs, block);
    zk::Level_analyzer meters;
    for (int i = 0; i < outputs; ++i)
        meters.set_label (static_cast<std::size_t> (i), "Out " + std::to_string (i + 1));

    const auto run_block = [&] (int index)
    {
        move_sources (sources, index);
        out.clear();
        mixer.processBlock (in, out, sources, Matrix44f{}, Matrix44f{}, listener, 1.0f, false);
        meters.process (out, outputs);
    };

    for (int i = 0; i < 3; ++i)
        run_block (i);
    {
        Counting_scope scope;
        for (int i = 3; i < 300; ++i)
            run_block (i);
    }
    EXPECT_EQ (allocations.load(), 0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (Layouts,
                          Mixer_allocations,
                          ::testing::Values (Allocation_case{"stereo", standard_layouts::stereo},
                                             Allocation_case{"7.1.4", standard_layouts::layout_7_1_4},
                                             Allocation_case{"64-speaker dome", standard_layouts::dome_64}),
                          [] (const auto& info) { return std::string ("layout_") + std::to_string (info.index); });

// The counter itself works: an allocation inside the scope is seen.
TEST (Mixer_allocations, The_counter_sees_allocations)
{
    {
        Counting_scope scope;
        auto* p = new int (4);
        delete p;
    }
    EXPECT_EQ (allocations.load(), 1);
}
} // namespace
