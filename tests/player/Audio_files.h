/*
 * Writes small generated audio files for tests, in whatever format, rate, channel count and bit
 * depth the caller asks for.
 */
#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvn_test
{
// Writes `length` frames of a quiet ramp in the given format; true when the file is complete.
inline bool write_audio_file (juce::AudioFormat& format,
                              const juce::File& file,
                              double sample_rate,
                              int channels,
                              int bits,
                              int length,
                              const juce::StringPairArray& metadata = {})
{
    // An output stream on an existing file starts at its end, so an old file would otherwise stay
    // in front.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sample_rate, static_cast<unsigned> (channels), bits, metadata, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream from here; until it exists, the unique_ptr frees the stream on
    // the early return.
    stream.release();
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.001f * static_cast<float> ((i * (c + 1)) % 200 - 100));
    return writer->writeFromAudioSampleBuffer (buffer, 0, length);
}
} // namespace orvn_test
