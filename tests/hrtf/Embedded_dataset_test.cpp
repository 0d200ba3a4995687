// The default set compiled into the program, converted at build time from the MIT KEMAR measurements.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include <HRIRData.h>
#include <gmock/gmock.h>

#include "DSP/HRTF/model/HRTFDatabase.h"
#include "hrtf/Hrtf_test_support.h"

namespace
{
using zk::orvane::model::hrtf::HRIR;

// Loaded on first use and kept until the program ends, so the references hrir_at hands out stay
// valid across tests.
const HRTFDatabase::LoadedDataset& default_set()
{
    static const HRTFDatabase::LoadedDataset loaded = HRTFDatabase().loadDataset ("MIT-KEMAR-NRM");
    return loaded;
}

// Gives the uncompressed bytes of one archive entry. The name must be in the archive, because the
// entry found is dereferenced at once.
juce::MemoryBlock embedded_entry (const juce::String& name)
{
    // With false as the last argument the stream reads the embedded array in place instead of
    // copying it first.
    juce::MemoryInputStream archive_stream (
        HRIRData::hrir_sets_zip, static_cast<size_t> (HRIRData::hrir_sets_zipSize), false);
    juce::ZipFile archive (archive_stream);
    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (*archive.getEntry (name)));
    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);
    return bytes;
}

// Rings thin out towards the top: 24 directions up to elevation 45, then 12 at 60 and 6 at 75. The
// step of 360 leaves a single direction at 90.
int azimuth_step (int elevation)
{
    return elevation <= 45 ? 15 : elevation == 60 ? 30 : elevation == 75 ? 60 : 360;
}

// Exact comparison with the stored doubles works because the directions are whole degrees. A
// direction that is not in the set throws, which fails the calling test.
const HRIR& hrir_at (int azimuth, int elevation)
{
    for (const auto& hrir : default_set().dataset.data)
        if (hrir.position.azimuth == azimuth && hrir.position.elevation == elevation)
            return hrir;
    throw std::logic_error ("no such direction");
}

// Sums the squares over this HRIR's own frames; ear 0 is the left channel and ear 1 the right.
double ear_energy (const HRIR& hrir, int ear)
{
    const float* samples = default_set().samples.getReadPointer (ear, hrir.sample_start);
    double energy = 0.0;
    for (int i = 0; i < hrir.sample_count; ++i)
        energy += samples[i] * samples[i];
    return energy;
}

TEST (Embedded_dataset, holds_187_directions_in_list_order)
{
    // The first pass gives azimuth 0 and the negative side: 7 rings of 13, then 7, 4 and 1, which
    // is 103. The second gives the positive side: 7 rings of 11, then 5 and 2, which is 84.
    // Together they make 187.
    std::vector<std::pair<int, int>> expected;
    for (int elevation = -45; elevation <= 90; elevation += 15)
        for (int azimuth = 0; azimuth >= -180; azimuth -= azimuth_step (elevation))
            expected.emplace_back (azimuth, elevation);
    // Stops short of 180, since the first pass has already listed that direction as -180.
    // Elevation 90 has no positive side, so this pass ends at 75.
    for (int elevation = -45; elevation <= 75; elevation += 15)
        for (int azimuth = azimuth_step (elevation); azimuth < 180; azimuth += azimuth_step (elevation))
            expected.emplace_back (azimuth, elevation);
    ASSERT_EQ (expected.size(), 187u);

    const auto& data = default_set().dataset.data;
    ASSERT_EQ (data.size(), expected.size());
    for (size_t i = 0; i < data.size(); ++i)
    {
        EXPECT_EQ (data[i].position.azimuth, expected[i].first) << "entry " << i;
        EXPECT_EQ (data[i].position.elevation, expected[i].second) << "entry " << i;
        EXPECT_EQ (data[i].position.radius, 1.0) << "entry " << i;
    }
}

TEST (Embedded_dataset, sample_ranges_are_contiguous_inside_the_data_in_ring_order)
{
    const auto& loaded = default_set();
    ASSERT_EQ (loaded.samples.getNumChannels(), 2);
    EXPECT_EQ (loaded.sample_rate, 44100.0);

    // The list order differs from the order of the samples, so the HRIRs are sorted by start. Each
    // range must then begin where the one before it ended.
    std::vector<const HRIR*> by_start;
    for (const auto& hrir : loaded.dataset.data)
        by_start.push_back (&hrir);
    std::sort (by_start.begin(), by_start.end(), [] (auto* a, auto* b) { return a->sample_start < b->sample_start; });
    int next = 0;
    for (const HRIR* hrir : by_start)
    {
        EXPECT_EQ (hrir->sample_start, next);
        EXPECT_GE (hrir->sample_count, 64);
        EXPECT_LE (hrir->sample_count, 128);
        next = hrir->sample_start + hrir->sample_count;
    }
    // The last range ends with the data, so no frames are left over.
    EXPECT_EQ (next, loaded.samples.getNumSamples());

    // Ring by ring from -45 up, within a ring 0, -step, +step ... -180.
    std::vector<std::pair<int, int>> expected;
    for (int elevation = -45; elevation <= 90; elevation += 15)
    {
        const int step = azimuth_step (elevation);
        expected.emplace_back (0, elevation);
        // The last round adds -180 alone, as +180 is the same direction. At elevation 90 the step
        // of 360 skips the loop, leaving azimuth 0.
        for (int azimuth = step; azimuth <= 180; azimuth += step)
        {
            expected.emplace_back (-azimuth, elevation);
            if (azimuth < 180)
                expected.emplace_back (azimuth, elevation);
        }
    }
    ASSERT_EQ (by_start.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (std::make_pair (static_cast<int> (by_start[i]->position.azimuth),
                                   static_cast<int> (by_start[i]->position.elevation)),
                   expected[i]);
}

TEST (Embedded_dataset, specs_describe_the_source_and_bound_the_delays)
{
    const auto& specs = default_set().dataset.specs;
    EXPECT_EQ (specs.sampleRate, 44100.0);
    EXPECT_EQ (specs.database, "MIT KEMAR");
    EXPECT_EQ (specs.subjectName, "KEMAR normal pinna");
    // Minimum-phase responses do not carry the arrival time, so the difference between the ears is
    // held in the two delay fields.
    EXPECT_EQ (specs.filterType, "minimum phase");
    EXPECT_THAT (specs.comments, testing::HasSubstr ("Gardner"));
    EXPECT_THAT (specs.comments, testing::HasSubstr ("Martin"));
    EXPECT_THAT (specs.comments, testing::HasSubstr ("MIT Media Lab"));
    EXPECT_THAT (specs.comments, testing::HasSubstr ("1994"));

    for (const auto& hrir : default_set().dataset.data)
    {
        EXPECT_GE (hrir.delay_left, 0.0);
        EXPECT_GE (hrir.delay_right, 0.0);
        EXPECT_LE (hrir.delay_left, specs.max_delay);
        EXPECT_LE (hrir.delay_right, specs.max_delay);
        EXPECT_EQ (std::min (hrir.delay_left, hrir.delay_right), 0.0) << "the earlier ear has no delay";
    }
    // Delays are in seconds: a millisecond is about 44 samples at this rate.
    EXPECT_LT (specs.max_delay, 0.001);
}

TEST (Embedded_dataset, the_left_ear_leads_and_is_louder_for_sources_on_the_left)
{
    const HRIR& left = hrir_at (-90, 0);
    const HRIR& right = hrir_at (90, 0);
    // KEMAR's interaural time difference at the side is about 0.65 ms.
    EXPECT_EQ (left.delay_left, 0.0);
    EXPECT_NEAR (left.delay_right, 0.00065, 0.0001);
    EXPECT_EQ (right.delay_right, 0.0);
    EXPECT_NEAR (right.delay_left, 0.00065, 0.0001);
    // A factor of 4 in energy is about 6 dB.
    EXPECT_GT (ear_energy (left, 0), 4.0 * ear_energy (left, 1));
    EXPECT_GT (ear_energy (right, 1), 4.0 * ear_energy (right, 0));

    const HRIR& front = hrir_at (0, 0);
    // Straight ahead the delays may differ by one sample period at most.
    EXPECT_NEAR (front.delay_left, front.delay_right, 1.0 / 44100.0);
    EXPECT_NEAR (ear_energy (front, 0) / ear_energy (front, 1), 1.0, 0.5);
}

TEST (Embedded_dataset, reencoding_the_description_gives_the_same_bytes)
{
    // Writes the loaded set out again and compares it with the archive's own bytes, so a field
    // lost or changed between decoding and encoding shows up.
    const juce::MemoryBlock stored = embedded_entry ("MIT-KEMAR-NRM.hrir");
    EXPECT_EQ (orvn::test::make_description (default_set().dataset), stored);
}

TEST (Embedded_dataset, the_converter_gives_the_same_bytes_on_every_run)
{
    const juce::TemporaryFile output (".zip");
    // The TZ prefix applies to this one command and needs a POSIX shell. Zip entries carry
    // modification times, so a converter that let local time into its output would differ here
    // from the archive embedded at build time. The quotes keep paths with spaces whole.
    const juce::String command = juce::String ("TZ=Pacific/Auckland '") + ORVN_HRIR_CONVERTER + "' '" +
                                 ORVN_DEFAULT_SOFA + "' '" + output.getFile().getFullPathName() + "' MIT-KEMAR-NRM";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0);
    juce::MemoryBlock converted;
    ASSERT_TRUE (output.getFile().loadFileAsData (converted));
    EXPECT_EQ (converted,
               juce::MemoryBlock (HRIRData::hrir_sets_zip, static_cast<size_t> (HRIRData::hrir_sets_zipSize)));
}
} // namespace
