// Sizes an archive claims must not size allocations: counted through the replaced
// global allocation functions, so this lives in the allocation test program.
#include <gtest/gtest.h>

#include "DSP/HRTF/model/HRTFDatabase.h"
#include "common/Allocation_counter.h"
#include "hrtf/Hrtf_test_support.h"

namespace
{
using namespace orvn::test;

// 64 MiB (67,108,864 bytes) is ample for loading these tiny archives yet far below what the claims
// ask for: 0xF0000000 is 4,026,531,840 bytes, and 2^30 stereo float frames would take 8 GiB.
constexpr std::size_t generous_bytes = 64u << 20;

juce::MemoryBlock small_flac()
{
    juce::AudioBuffer<float> samples (2, 64);
    samples.clear();
    return make_flac (samples, 48000.0);
}

juce::MemoryBlock small_description()
{
    zk::orvane::model::hrtf::Dataset dataset;
    dataset.specs.sampleRate = 48000.0;
    dataset.data.push_back (make_hrir (0.0, 0.0, 0, 4));
    return make_description (dataset);
}

// The central directory's claim of the named entry's uncompressed size.
void claim_uncompressed_size (juce::MemoryBlock& archive, const std::string& name, uint32_t size)
{
    auto* bytes = static_cast<uint8_t*> (archive.getData());
    // A central directory header has 46 fixed bytes before the name, so this bound keeps both the
    // signature and the name comparison inside the archive. An archive too small for one entry
    // gives no iterations.
    for (std::size_t at = 0; at + 46 + name.size() <= archive.getSize(); ++at)
        if (bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == 1 && bytes[at + 3] == 2 &&
            std::string (reinterpret_cast<const char*> (bytes + at + 46), name.size()) == name)
        {
            // The field starts 24 bytes into the header and is little-endian: 0xF0000000 is stored
            // as 00 00 00 F0.
            for (int i = 0; i < 4; ++i)
                bytes[at + 24 + static_cast<std::size_t> (i)] = static_cast<uint8_t> (size >> (8 * i));
            return;
        }
    // FAIL() returns from this helper only, so the calling test is marked as failed but still runs
    // on with the unpatched archive.
    FAIL() << "no central directory entry " << name;
}

// The stream-info block's total sample count (36 bits from byte 21 of the file).
juce::MemoryBlock flac_claiming_frames (uint64_t frames)
{
    auto flac = small_flac();
    auto* bytes = static_cast<uint8_t*> (flac.getData());
    // The high nibble of byte 21 belongs to another field and must survive. For 2^30 frames the
    // low nibble becomes 0 and the next four bytes, big-endian, become 40 00 00 00.
    bytes[21] = static_cast<uint8_t> ((bytes[21] & 0xF0) | ((frames >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = static_cast<uint8_t> (frames >> (8 * (3 - i)));
    return flac;
}

TEST (HRTFDatabase, a_description_claiming_gigabytes_is_refused_without_allocating_them)
{
    auto archive = make_archive ({{"set.flac", small_flac()}, {"set.hrir", small_description()}});
    claim_uncompressed_size (archive, "set.hrir", 0xF0000000u);
    const HRTFDatabase database (archive.getData(), archive.getSize());
    // Read once the database exists, so the difference covers loadDataset alone.
    const auto before = orvn_test::total_bytes_allocated();
    EXPECT_THROW (database.loadDataset ("set"), std::runtime_error);
    EXPECT_LT (orvn_test::total_bytes_allocated() - before, generous_bytes);
}

TEST (HRTFDatabase, sample_data_claiming_a_billion_frames_loads_no_samples)
{
    const auto archive =
        make_archive ({{"set.flac", flac_claiming_frames (1u << 30)}, {"set.hrir", small_description()}});
    const HRTFDatabase database (archive.getData(), archive.getSize());
    const auto before = orvn_test::total_bytes_allocated();
    const auto loaded = database.loadDataset ("set");
    EXPECT_LT (orvn_test::total_bytes_allocated() - before, generous_bytes);
    // The false frame count costs only the samples: the description still arrives with its single
    // response.
    EXPECT_EQ (loaded.samples.getNumSamples(), 0);
    EXPECT_EQ (loaded.dataset.data.size(), 1u);
}

TEST (HRTFDatabase, honest_sizes_still_load)
{
    // The same two entries without any patching, which shows that the results above come from the
    // false sizes and not from the fixtures.
    const auto archive = make_archive ({{"set.flac", small_flac()}, {"set.hrir", small_description()}});
    const auto loaded = HRTFDatabase (archive.getData(), archive.getSize()).loadDataset ("set");
    EXPECT_EQ (loaded.samples.getNumSamples(), 64);
    EXPECT_EQ (loaded.dataset.data.size(), 1u);
}
} // namespace
