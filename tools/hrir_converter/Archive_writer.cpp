/*
 * Packs a converted set into a zip held in memory: the two ears become one stereo FLAC entry and
 * the dataset description a second entry. Encoding comes first, since the builder needs both byte
 * blocks before it writes. A failure in either stage throws, so no partial archive is returned.
 */
#include "Archive_writer.h"

#include <stdexcept>

#include <juce_audio_formats/juce_audio_formats.h>

#include "orvn_model/Model_serialisation.h"

namespace orvn::hrir
{
namespace
{
    juce::MemoryBlock encode_flac (const Converted_set& set)
    {
        juce::MemoryBlock bytes;
        // The first ear's length is used for both channels, so the ears must hold equally many
        // samples.
        const int frames = static_cast<int> (set.samples[0].size());
        juce::AudioBuffer<float> buffer (2, frames);
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, set.samples[static_cast<std::size_t> (channel)].data(), frames);

        juce::FlacAudioFormat format;
        const int highest_quality = format.getQualityOptions().size() - 1;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            new juce::MemoryOutputStream (bytes, false), set.dataset.specs.sampleRate, 2, 16, {}, highest_quality));
        if (writer == nullptr || !writer->writeFromAudioSampleBuffer (buffer, 0, frames))
            throw std::runtime_error ("FLAC encoding failed");
        // The bytes are complete only once the writer and the stream it owns are destroyed, so
        // this must come before the return.
        writer.reset(); // finishes the stream
        return bytes;
    }
} // namespace

juce::MemoryBlock write_archive (const Converted_set& set, const std::string& name)
{
    const juce::MemoryBlock flac = encode_flac (set);
    const std::string description = zk::orvane::model::to_string (set.dataset);

    // Local time fields are what the archive stores, so a local-time constant stays fixed in any zone.
    const juce::Time fixed_time (2000, 0, 1, 0, 0, 0, 0, true);
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (flac, true), 9, name + ".flac", fixed_time);
    builder.addEntry (
        new juce::MemoryInputStream (description.data(), description.size(), true), 9, name + ".hrir", fixed_time);

    juce::MemoryBlock archive;
    juce::MemoryOutputStream stream (archive, false);
    if (!builder.writeToStream (stream, nullptr))
        throw std::runtime_error ("archive writing failed");
    // The block may have been grown beyond what was written; flushing trims it to the exact size.
    stream.flush();
    return archive;
}
} // namespace orvn::hrir
