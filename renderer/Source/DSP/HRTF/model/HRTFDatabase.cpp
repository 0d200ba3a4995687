/*
 * Turns a named pair of entries in an in-memory ZIP archive into a decoded HRIR set. The
 * constructor lists the set names once; a load resolves the requested name to a listed one, then
 * reads the samples, then the description. The two halves fail differently: trouble with the
 * samples is logged and leaves the buffer empty, while a missing or damaged description throws.
 * Both compare the size an entry claims with what the archive could hold before reading its
 * content.
 */
#include "HRTFDatabase.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include <HRIRData.h>

#include "orvn_model/Model_serialisation.h"
#include "zk_utils/AudioFormatManager.h"

namespace
{
// Setups saved by earlier releases name the set those releases embedded; it was replaced
// by the current default, which such setups get without a warning.
const std::string former_default_name = "LISTEN-1025-L";

// Sizes in an archive are claims: an entry cannot hold more than deflate's best ratio
// over the whole archive, and no HRIR set comes near these maximums.
constexpr std::size_t deflate_max_ratio = 1032;
constexpr std::size_t max_description_bytes = 64u << 20;
constexpr juce::int64 max_sample_frames = 1 << 22;
// FLAC's densest frames (a constant per channel) hold a few thousand samples per byte.
constexpr juce::int64 flac_max_frames_per_byte = 8192;
} // namespace

JUCE_IMPLEMENT_SINGLETON (HRTFDatabase)

HRTFDatabase::HRTFDatabase()
    : HRTFDatabase (HRIRData::hrir_sets_zip, static_cast<std::size_t> (HRIRData::hrir_sets_zipSize))
{
}

// Members are initialised in declaration order, so archive_stream and archive are ready when
// list_names() walks the entries to fill names. The two false arguments mean that the stream
// refers to the caller's bytes without copying them, and that the archive does not delete the
// stream, which is a member here.
HRTFDatabase::HRTFDatabase (const void* archive_bytes, std::size_t archive_size)
    : archive_stream (archive_bytes, archive_size, false), archive (&archive_stream, false),
      archive_size (archive_size), names (list_names())
{
    if (names.isEmpty())
        std::clog << "HRTFDatabase: the archive holds no HRIR set" << std::endl;
}

HRTFDatabase::~HRTFDatabase()
{
    // Resets the singleton pointer only if it refers to this object, so destroying a database made
    // for another archive leaves the shared one in place.
    clearSingletonInstance();
}

juce::StringArray HRTFDatabase::list_names()
{
    juce::StringArray result;
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const juce::String file_name = archive.getEntry (i)->filename;
        // Only descriptions make a set: a lone ".flac" entry is not listed, while a lone ".hrir"
        // entry is, and loads with empty samples.
        if (file_name.endsWith (".hrir"))
            result.add (file_name.replace (".hrir", "", true));
    }
    return result;
}

std::string HRTFDatabase::resolve (const std::string& name) const
{
    // The fallback below takes names[0], so at least one name must exist; an empty archive
    // therefore throws whatever name was asked for.
    if (names.isEmpty())
        throw std::runtime_error ("HRTFDatabase::loadDataset: the archive holds no HRIR set");
    // The comparison is case-sensitive. A listed name wins even when it is the former default, so
    // an archive that still holds that set serves it.
    if (names.contains (juce::String (name)))
        return name;
    if (name != former_default_name)
        std::clog << "HRTFDatabase::loadDataset: NO SUCH DATASET '" << name << "', falling back to default"
                  << std::endl;
    return names[0].toStdString();
}

HRTFDatabase::LoadedDataset HRTFDatabase::loadDataset (const std::string& requested) const
{
    const std::string name = resolve (requested);
    LoadedDataset result;
    read_samples (name, result);
    // Both halves use the resolved name, so after a fallback the samples and the description still
    // belong to the same set.
    result.dataset = read_description (name);
    return result;
}

void HRTFDatabase::read_samples (const std::string& name, LoadedDataset& result) const
{
    const juce::String entry_name = juce::String (name) + ".flac";
    const auto* entry = archive.getEntry (entry_name);
    std::unique_ptr<juce::InputStream> entry_stream (entry != nullptr ? archive.createStreamForEntry (*entry)
                                                                      : nullptr);
    if (entry_stream == nullptr)
    {
        std::clog << "HRTFDatabase::loadDataset: no sample data '" << entry_name << "'" << std::endl;
        return;
    }
    // Read whole, within what the archive can hold, before the decoder sees it: the decoder
    // seeks and skips through the entry in small reads, which on a claimed size of
    // gigabytes runs for minutes.
    const auto most_bytes = std::min (max_description_bytes, archive_size * deflate_max_ratio);
    // A 10,000-byte archive allows an entry 10,320,000 bytes; from 65,028 bytes of archive upwards
    // the fixed 64 MiB maximum is the lower bound.
    if (entry->uncompressedSize < 0 || static_cast<juce::uint64> (entry->uncompressedSize) > most_bytes)
    {
        std::clog << "HRTFDatabase::loadDataset: sample data '" << entry_name << "' claims an impossible size"
                  << std::endl;
        return;
    }
    juce::MemoryBlock flac_bytes;
    entry_stream->readIntoMemoryBlock (flac_bytes, static_cast<ssize_t> (entry->uncompressedSize));
    auto stream = std::make_unique<juce::MemoryInputStream> (std::move (flac_bytes));
    // The reader takes over the stream, which in turn owns the bytes, so they live as long as the
    // decoding needs them.
    std::unique_ptr<juce::AudioFormatReader> reader (
        qx::dsp::AudioFormatManager::getInstance()->createReaderFor (std::move (stream)));
    const auto most_frames =
        std::min (max_sample_frames, static_cast<juce::int64> (archive_size) * flac_max_frames_per_byte);
    // The frame count is bounded before it sizes a buffer: 4,194,304 frames in two float channels
    // take 32 MiB, and the count fits the int cast below. The archive-based bound is lower only
    // under 512 bytes, since 512 * 8192 is exactly that maximum. Writing the rate test as a
    // negation also refuses NaN.
    if (reader == nullptr || reader->numChannels != 2 || reader->lengthInSamples <= 0 ||
        reader->lengthInSamples > most_frames || !(reader->sampleRate > 0.0))
    {
        std::clog << "HRTFDatabase::loadDataset: unreadable sample data '" << entry_name
                  << "' (two channels of audio expected)" << std::endl;
        return;
    }
    const auto frames = static_cast<int> (reader->lengthInSamples);
    // Decoded into a local buffer, so a failed read leaves the result's samples empty instead of
    // half filled.
    juce::AudioBuffer<float> samples (2, frames);
    if (!reader->read (&samples, 0, frames, 0, true, true))
    {
        std::clog << "HRTFDatabase::loadDataset: cannot decode sample data '" << entry_name << "'" << std::endl;
        return;
    }
    result.samples = std::move (samples);
    result.sample_rate = reader->sampleRate;
}

zk::orvane::model::hrtf::Dataset HRTFDatabase::read_description (const std::string& name) const
{
    const juce::String entry_name = juce::String (name) + ".hrir";
    const auto* entry = archive.getEntry (entry_name);
    if (entry == nullptr)
        throw std::runtime_error ("HRTFDatabase::loadDataset: no description '" + entry_name.toStdString() + "'");
    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (*entry));
    if (stream == nullptr)
        throw std::runtime_error ("HRTFDatabase::loadDataset: cannot open '" + entry_name.toStdString() + "'");
    const auto most_bytes = std::min (max_description_bytes, archive_size * deflate_max_ratio);
    if (entry->uncompressedSize < 0 || static_cast<juce::uint64> (entry->uncompressedSize) > most_bytes)
        throw std::runtime_error ("HRTFDatabase::loadDataset: '" + entry_name.toStdString() +
                                  "' claims an impossible size");
    juce::MemoryBlock bytes;
    const auto read = stream->readIntoMemoryBlock (bytes, static_cast<ssize_t> (entry->uncompressedSize));
    // Compares what was really inflated with the claim, so a truncated entry is reported as such
    // before the Thrift decoder sees it. The 64 MiB limit also keeps the size within the uint32_t
    // passed below.
    if (read != static_cast<std::size_t> (entry->uncompressedSize))
        throw std::runtime_error ("HRTFDatabase::loadDataset: '" + entry_name.toStdString() + "' is cut short");
    return zk::orvane::model::from_memory<zk::orvane::model::hrtf::Dataset> (
        static_cast<const uint8_t*> (bytes.getData()), static_cast<uint32_t> (bytes.getSize()));
}
