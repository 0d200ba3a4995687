/*
 * Builds the HRTF fixtures in memory: audio is encoded as FLAC, a dataset is serialised to its
 * description bytes, and make_archive packs such blocks into a ZIP. Each helper returns a
 * self-contained block, so tests can patch the bytes before use.
 */
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include <gen-cpp/hrtf_types.h>

#include "common/Log_capture.h"
#include "orvn_model/Model_serialisation.h"

namespace orvn::test
{
// A ZIP archive in memory with the given entries in order.
inline juce::MemoryBlock make_archive (const std::vector<std::pair<std::string, juce::MemoryBlock>>& entries)
{
    juce::ZipFile::Builder builder;
    // The builder takes ownership of each stream, and the stream keeps its own copy of the bytes.
    // The fixed time keeps the clock out of the archive.
    for (const auto& [name, bytes] : entries)
        builder.addEntry (
            new juce::MemoryInputStream (bytes, true), 9, name, juce::Time (2000, 0, 1, 0, 0, 0, 0, true));
    juce::MemoryBlock archive;
    {
        // The stream trims the block to the written length when destroyed, so it must go out of
        // scope before the archive is returned.
        juce::MemoryOutputStream stream (archive, false);
        builder.writeToStream (stream, nullptr);
    }
    return archive;
}

inline juce::MemoryBlock make_flac (const juce::AudioBuffer<float>& samples, double sample_rate)
{
    juce::MemoryBlock bytes;
    juce::FlacAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                sample_rate,
                                static_cast<unsigned> (samples.getNumChannels()),
                                16,
                                {},
                                0));
    writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    // The writer owns the output stream; destroying it finishes the FLAC data and settles the
    // block's size, so this must precede the return.
    writer.reset();
    return bytes;
}

inline juce::MemoryBlock make_description (const zk::orvane::model::hrtf::Dataset& dataset)
{
    // The encoding may contain zero bytes, so its length is passed explicitly.
    const std::string bytes = zk::orvane::model::to_string (dataset);
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

inline zk::orvane::model::hrtf::HRIR
make_hrir (double azimuth, double elevation, int start, int count, double delay_left = 0.0, double delay_right = 0.0)
{
    zk::orvane::model::hrtf::HRIR hrir;
    hrir.position.azimuth = azimuth;
    hrir.position.elevation = elevation;
    hrir.position.radius = 1.0;
    hrir.sample_start = start;
    // The field holds 16 bits, so counts above 32767 do not fit.
    hrir.sample_count = static_cast<int16_t> (count);
    hrir.delay_left = delay_left;
    hrir.delay_right = delay_right;
    return hrir;
}
} // namespace orvn::test
