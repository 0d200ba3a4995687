/*
 * Opens an audio file for playback in steps that each guard the next. The kind of file and its
 * chunk sizes are settled before a format reader parses the header, and header_problem() then
 * judges the values that reader found. The first failed step puts its reason in problem and leaves
 * reader null.
 */
#include "Audio_file_opener.h"

#include <cmath>
#include <new>

#include "DSP/Player/Wav_info_editor.h"
#include "zk_utils/AudioFormatManager.h"
#include "zk_utils/Regular_file.h"

namespace
{
std::string header_problem (const juce::AudioFormatReader& reader)
{
    if (reader.numChannels < 1 || reader.numChannels > max_audio_file_channels)
        return std::to_string (static_cast<int> (reader.numChannels)) + " channels (1 to " +
               std::to_string (max_audio_file_channels) + " can be played)";
    // NaN compares false with both limits, so the finite test is what refuses it.
    if (!std::isfinite (reader.sampleRate) || reader.sampleRate < min_audio_file_rate ||
        reader.sampleRate > max_audio_file_rate)
        return "a sample rate of " + juce::String (reader.sampleRate, 0).toStdString() + " Hz (" +
               std::to_string (static_cast<int> (min_audio_file_rate)) + " to " +
               std::to_string (static_cast<int> (max_audio_file_rate)) + " Hz can be played)";
    // A sample size the readers cannot convert makes each read assert and give nothing.
    if (reader.bitsPerSample != 8 && reader.bitsPerSample != 16 && reader.bitsPerSample != 24 &&
        reader.bitsPerSample != 32)
        return std::to_string (reader.bitsPerSample) + "-bit samples (8, 16, 24 or 32 bits can be played)";
    // A length of zero passes: an empty recording is still a file that opens.
    if (reader.lengthInSamples < 0)
        return "a negative length";
    return {};
}
} // namespace

Opened_audio_file open_audio_file (const juce::File& file)
{
    Opened_audio_file opened;
    // Has to come before createReaderFor(), which opens the file: opening a FIFO could wait for a
    // writer without end.
    if (!zk::is_regular_file (file))
    {
        opened.problem = file.exists() ? "not a regular file" : "no such file";
        return opened;
    }
    if (!zk::wav_chunks_fit (file))
    {
        opened.problem = "its chunk sizes run past the end of the file";
        return opened;
    }
    try
    {
        opened.reader.reset (qx::dsp::AudioFormatManager::getInstance()->createReaderFor (file));
    }
    catch (const std::bad_alloc&)
    {
        opened.problem = "not enough memory to read its header";
        return opened;
    }
    if (opened.reader == nullptr)
    {
        opened.problem = "not an audio file this program reads";
        return opened;
    }
    opened.problem = header_problem (*opened.reader);
    // Dropping the refused reader closes its file and lets callers test reader alone.
    if (!opened.problem.empty())
        opened.reader.reset();
    return opened;
}
