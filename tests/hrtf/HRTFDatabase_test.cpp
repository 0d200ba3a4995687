/*
 * Checks how a database lists the sets of a zip archive and loads one by name. Names come from the
 * .hrir entries; loading decodes that description through Thrift and takes the samples from the
 * .flac entry of the same name. Most tests build a small archive in memory from make_description
 * and make_flac, while the others use the embedded one. Failures are of two kinds: an unknown name
 * or unusable samples give a log line and a result, whereas a missing or broken description
 * throws.
 */
#include <gmock/gmock.h>
#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocolException.h>

#include "DSP/HRTF/model/HRTFDatabase.h"
#include "hrtf/Hrtf_test_support.h"

namespace
{
using orvn::test::make_archive;
using orvn::test::make_description;
using orvn::test::make_flac;
using orvn::test::make_hrir;
using testing::HasSubstr;

// Compared with the whole captured log, so the newline at the end counts and a second line would
// fail the test.
const std::string fallback_line_for_lower_case =
    "HRTFDatabase::loadDataset: NO SUCH DATASET 'mit-kemar-nrm', falling back to default\n";

// Each HRIR takes 4 frames right after the one before it, so three of them need the 12 frames that
// ramp (2, 12) gives.
zk::orvane::model::hrtf::Dataset small_dataset (int hrirs)
{
    zk::orvane::model::hrtf::Dataset dataset;
    dataset.specs.sampleRate = 48000.0;
    for (int i = 0; i < hrirs; ++i)
        dataset.data.push_back (make_hrir (i * 90.0, 0.0, i * 4, 4));
    return dataset;
}

// Channel 0 rises and the others fall, in steps of 1/64, so swapped channels or shifted frames
// change the values. Up to 64 frames stay within full scale.
juce::AudioBuffer<float> ramp (int channels, int frames)
{
    juce::AudioBuffer<float> samples (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            samples.setSample (c, i, (c == 0 ? 1.0f : -1.0f) * static_cast<float> (i + 1) / 64.0f);
    return samples;
}

TEST (HRTFDatabase, the_embedded_archive_holds_one_set)
{
    EXPECT_EQ (HRTFDatabase().names, juce::StringArray ("MIT-KEMAR-NRM"));
}

TEST (HRTFDatabase, the_singleton_serves_the_embedded_archive)
{
    ASSERT_NE (HRTFDatabase::getInstance(), nullptr);
    EXPECT_EQ (HRTFDatabase::getInstance(), HRTFDatabase::getInstance());
    EXPECT_EQ (HRTFDatabase::getInstance()->names.size(), 1);
}

TEST (HRTFDatabase, loads_the_default_set)
{
    // Made before the load, so that whatever the load logs is caught.
    Stream_capture log;
    const auto loaded = HRTFDatabase().loadDataset ("MIT-KEMAR-NRM");
    EXPECT_EQ (loaded.dataset.data.size(), 187u);
    EXPECT_EQ (loaded.samples.getNumChannels(), 2);
    // Allows for the shortest response of 64 frames: 187 of them need at least 11968.
    EXPECT_GT (loaded.samples.getNumSamples(), 187 * 64 - 1);
    EXPECT_EQ (loaded.sample_rate, 44100.0);
    EXPECT_EQ (log.text(), "");
}

TEST (HRTFDatabase, the_former_default_name_loads_the_default_silently)
{
    Stream_capture log;
    // This name is not in the archive's list, yet it must give the default set without the
    // fallback line.
    const auto loaded = HRTFDatabase().loadDataset ("LISTEN-1025-L");
    EXPECT_EQ (loaded.dataset.specs.database, "MIT KEMAR");
    EXPECT_EQ (loaded.dataset.data.size(), 187u);
    EXPECT_EQ (log.text(), "");
}

TEST (HRTFDatabase, an_unknown_name_logs_and_falls_back_to_the_first_set)
{
    struct Case
    {
        std::string name;
        std::string line;
    };
    // Lookup is case-sensitive, for the former default name as well: in lower case it is just
    // another unknown name.
    const std::vector<Case> cases{
        {"mit-kemar-nrm", fallback_line_for_lower_case},
        {"", "HRTFDatabase::loadDataset: NO SUCH DATASET '', falling back to default\n"},
        {"listen-1025-l", "HRTFDatabase::loadDataset: NO SUCH DATASET 'listen-1025-l', falling back to default\n"},
    };
    for (const auto& c : cases)
    {
        Stream_capture log;
        const auto loaded = HRTFDatabase().loadDataset (c.name);
        EXPECT_EQ (log.text(), c.line);
        EXPECT_EQ (loaded.dataset.data.size(), 187u) << c.name;
    }
}

TEST (HRTFDatabase, names_follow_archive_order_and_the_exact_suffix)
{
    // A single byte is no valid description, so this also shows that listing the names does not
    // decode the entries.
    const juce::MemoryBlock content ("-", 1);
    // The result keeps the order of the archive, z before a. C.HRIR is left out because the suffix
    // must be in lower case, and b.hrir.hrir loses both suffixes.
    const auto archive = make_archive ({{"z.hrir", content},
                                        {"C.HRIR", content},
                                        {"b.hrir.hrir", content},
                                        {"notes.txt", content},
                                        {"a.hrir", content}});
    const HRTFDatabase database (archive.getData(), archive.getSize());
    EXPECT_EQ (database.names, juce::StringArray ({"z", "b", "a"}));
}

TEST (HRTFDatabase, loads_a_set_from_a_given_archive)
{
    const auto dataset = small_dataset (3);
    // The rate of 48000 differs from the 44100 reported when the samples cannot be used, so the
    // check below shows that it was read from the data.
    const auto archive = make_archive ({{"first.flac", make_flac (ramp (2, 12), 48000.0)},
                                        {"first.hrir", make_description (dataset)},
                                        {"second.hrir", make_description (small_dataset (1))}});
    const HRTFDatabase database (archive.getData(), archive.getSize());

    const auto loaded = database.loadDataset ("first");
    EXPECT_EQ (loaded.dataset, dataset);
    EXPECT_EQ (loaded.sample_rate, 48000.0);
    ASSERT_EQ (loaded.samples.getNumSamples(), 12);
    // Frame 3 of the ramp holds 4/64. FLAC stores whole-number samples, hence the small tolerance.
    EXPECT_NEAR (loaded.samples.getSample (0, 3), 4.0f / 64.0f, 1.0e-4f);
    EXPECT_NEAR (loaded.samples.getSample (1, 3), -4.0f / 64.0f, 1.0e-4f);

    Stream_capture log;
    // The fallback is the first set of this archive, not the embedded default.
    EXPECT_EQ (database.loadDataset ("nothing").dataset, dataset);
    EXPECT_THAT (log.text(), HasSubstr ("NO SUCH DATASET 'nothing'"));
}

TEST (HRTFDatabase, unusable_sample_data_leaves_the_samples_empty_with_a_log_line)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, juce::MemoryBlock>> extra;
    };
    // The description is the same in all cases; what varies is the set.flac beside it, or its
    // absence.
    const std::vector<Case> cases{
        {"missing", {}},
        {"one channel", {{"set.flac", make_flac (ramp (1, 12), 48000.0)}}},
        {"three channels", {{"set.flac", make_flac (ramp (3, 12), 48000.0)}}},
        {"not audio", {{"set.flac", juce::MemoryBlock ("garbage", 7)}}},
    };
    for (const auto& c : cases)
    {
        auto entries = c.extra;
        entries.emplace_back ("set.hrir", make_description (small_dataset (2)));
        const auto archive = make_archive (entries);
        const HRTFDatabase database (archive.getData(), archive.getSize());
        Stream_capture log;
        const auto loaded = database.loadDataset ("set");
        EXPECT_EQ (loaded.samples.getNumSamples(), 0) << c.what;
        // The rate is 44100 here although the description and the FLAC files that decode say
        // 48000. The two directions are still loaded.
        EXPECT_EQ (loaded.sample_rate, 44100.0) << c.what;
        EXPECT_EQ (loaded.dataset.data.size(), 2u) << c.what;
        EXPECT_THAT (log.text(), HasSubstr ("set.flac")) << c.what;
    }
}

TEST (HRTFDatabase, a_missing_description_is_an_error)
{
    // The entry set.hrir.hrir is listed as set, but loading that name looks for set.hrir, which
    // the archive does not hold. Unlike missing samples, this cannot be passed over with a log
    // line.
    const auto archive =
        make_archive ({{"set.flac", make_flac (ramp (2, 8), 48000.0)}, {"set.hrir.hrir", juce::MemoryBlock ("-", 1)}});
    const HRTFDatabase database (archive.getData(), archive.getSize());
    ASSERT_EQ (database.names, juce::StringArray ("set"));
    EXPECT_THROW (database.loadDataset ("set"), std::runtime_error);
}

TEST (HRTFDatabase, a_malformed_description_raises_the_decoding_error)
{
    auto bytes = make_description (small_dataset (2));
    // Ten bytes are cut from the end, so the decoder runs out of input. The kind of exception is
    // left open.
    const auto cut = make_archive ({{"cut.hrir", juce::MemoryBlock (bytes.getData(), bytes.getSize() - 10)}});
    EXPECT_ANY_THROW (HRTFDatabase (cut.getData(), cut.getSize()).loadDataset ("cut"));

    // A coordinate without its radius: Thrift's invalid-data error.
    zk::orvane::model::hrtf::PolarCoordinate coordinate;
    // Three fields of 11 bytes and the stop byte make 34. Erasing 11 bytes from offset 22 takes
    // out the third field and leaves the stop in place, so the data ends properly but lacks a
    // required field.
    auto protocol_bytes = zk::orvane::model::to_string (coordinate);
    // azimuth(1) elevation(2) radius(3): drop the radius field (type byte, id, eight bytes) before the stop.
    protocol_bytes.erase (protocol_bytes.size() - 12, 11);
    try
    {
        zk::orvane::model::from_memory<zk::orvane::model::hrtf::PolarCoordinate> (
            reinterpret_cast<const uint8_t*> (protocol_bytes.data()), static_cast<uint32_t> (protocol_bytes.size()));
        FAIL() << "decoded without radius";
    }
    catch (const apache::thrift::protocol::TProtocolException& error)
    {
        EXPECT_EQ (error.getType(), apache::thrift::protocol::TProtocolException::INVALID_DATA);
    }
}

TEST (HRTFDatabase, an_empty_archive_lists_nothing_and_loads_nothing)
{
    Stream_capture log;
    const auto archive = make_archive ({{"readme.txt", juce::MemoryBlock ("x", 1)}});
    const HRTFDatabase database (archive.getData(), archive.getSize());
    EXPECT_TRUE (database.names.isEmpty());
    // With an empty list there is no first set to fall back to, so the load throws.
    EXPECT_THROW (database.loadDataset ("anything"), std::runtime_error);
    EXPECT_THAT (log.text(), HasSubstr ("no HRIR set"));
}
} // namespace
