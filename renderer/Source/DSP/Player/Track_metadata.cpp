/*
 * Finds and stores a track's descriptive values, either in the audio file's own chunks or in an
 * XML side file next to it. Reading and writing put the same question first: can a WAV reader be
 * made for the file? If so, reading joins the reader's keys with the entries from the INFO walk,
 * and writing tries to edit the file; if not, or when that edit fails, the side file is used.
 * Nothing is remembered between calls, so each one opens and checks the files again.
 */
#include "Track_metadata.h"

#include <cstring>
#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

#include "DSP/Player/Wav_info_editor.h"
#include "zk_utils/Regular_file.h"
#include "zk_utils/Stored_xml.h"
#include "zk_utils/Value_tree_xml.h"

namespace zk
{
namespace
{
    const juce::Identifier metadata_type ("MetaData");
    const juce::Identifier property_type ("Property");

    // Far above nine fields of 256 characters and the keys a WAV file reports.
    constexpr std::size_t max_side_file_bytes = std::size_t{4} << 20;
    constexpr int max_side_file_nesting = 8;

    // Both checks run before the framework parses anything. wav_chunks_fit also lets through files
    // that are not RIFF WAVE at all, so it is createReaderFor that turns those down.
    std::unique_ptr<juce::AudioFormatReader> wav_reader_for (const juce::File& file)
    {
        if (!is_regular_file (file) || !wav_chunks_fit (file))
            return nullptr;
        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (!stream->openedOk())
            return nullptr;
        juce::WavAudioFormat wav;
        // Not handed over when opening fails, so that it is deleted once, here.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.get(), false));
        // From here on the reader owns the stream; if the unique_ptr kept it too, it would be
        // deleted twice.
        if (reader != nullptr)
            stream.release();
        return reader;
    }

    // A missing, oversized, refused or malformed side file gives the same empty tree, so callers
    // cannot tell these cases apart.
    juce::ValueTree read_side_file (const juce::File& audioFile)
    {
        juce::ValueTree metadata (metadata_type);
        const auto side = metadata_side_file (audioFile);
        if (!side.exists())
            return metadata;
        const auto read = read_regular_file (side, max_side_file_bytes);
        if (!read.failure.empty() || !storedXmlIsSafeToParse (read.bytes, max_side_file_nesting))
            return metadata;
        const auto root =
            juce::parseXML (juce::String::fromUTF8 (read.bytes.data(), static_cast<int> (read.bytes.size())));
        if (root == nullptr)
            return metadata;
        // Copies, because a tree node has one parent: appending the child itself would take it out
        // of the tree being iterated.
        for (const auto& child : zk::valueTreeFromXml (*root))
            if (child.hasType (property_type))
                metadata.appendChild (child.createCopy(), nullptr);
        return metadata;
    }
} // namespace

juce::File metadata_side_file (const juce::File& audioFile)
{
    // withFileExtension replaces the old extension, so it is repeated here; song.flac and song.mp3
    // thus get separate side files.
    return audioFile.withFileExtension (audioFile.getFileExtension() + ".info");
}

// Makes a whole reader and drops it again, so the answer agrees with the choice
// read_track_metadata makes.
bool opens_as_wav (const juce::File& audioFile)
{
    return wav_reader_for (audioFile) != nullptr;
}

juce::ValueTree read_track_metadata (const juce::File& audioFile)
{
    if (const auto reader = wav_reader_for (audioFile))
    {
        juce::ValueTree metadata (metadata_type);
        const auto add = [&metadata] (const juce::String& name, const juce::String& value) {
            metadata.appendChild (juce::ValueTree (property_type, {{"name", name}, {"value", value}}), nullptr);
        };
        // The framework's reader skips neither the pad byte after an odd-length INFO entry nor
        // an entry it does not know, and reads what follows as entries: the INFO entries come
        // from the walk the editor makes, and of its values only the other chunks' are kept.
        const auto info = read_wav_info (audioFile);
        const auto& pairs = reader->metadataValues;
        // INFO ids have four characters, so with a list present the reader's four-character keys
        // are dropped, even if the walk found no entries; longer keys such as "bwav description"
        // stay. Without a list every key is kept.
        for (int i = 0; i < pairs.size(); ++i)
            if (!info || pairs.getAllKeys()[i].length() != 4)
                add (pairs.getAllKeys()[i], pairs.getAllValues()[i]);
        if (info)
            for (const auto& [id, value] : *info)
                add (id, value);
        return metadata;
    }
    return read_side_file (audioFile);
}

juce::String
write_metadata_side_file (const juce::File& audioFile, const juce::ValueTree& metadata, const File_system_calls& calls)
{
    const auto xml = metadata.createXml();
    if (xml == nullptr)
        return "cannot save " + metadata_side_file (audioFile).getFullPathName() + " (no metadata)";
    const auto text = xml->toString();
    // Points into `text`, which has to live until the write is done.
    const auto* utf8 = text.toRawUTF8();
    return juce::String (write_file_atomically (metadata_side_file (audioFile), utf8, std::strlen (utf8), calls));
}

// The file takes `values` for the given ids, the side file takes the whole `metadata` tree; the
// caller has to keep the two in agreement.
Metadata_write_result write_track_metadata (const juce::File& audioFile,
                                            const juce::StringPairArray& values,
                                            const juce::ValueTree& metadata,
                                            const juce::StringArray& ids,
                                            const File_system_calls& calls)
{
    Metadata_write_result result;
    if (ids.isEmpty())
        return result;
    // Stays empty when the file does not open as WAV; the messages below use this to tell a failed
    // edit from a file that had none.
    juce::String why_not_in_file;
    if (opens_as_wav (audioFile))
    {
        why_not_in_file = replace_wav_info (audioFile, values, ids, calls);
        if (why_not_in_file.isEmpty())
        {
            result.inFile = true;
            return result;
        }
    }
    const auto why_not_beside = write_metadata_side_file (audioFile, metadata, calls);
    result.inSideFile = why_not_beside.isEmpty();
    if (why_not_in_file.isNotEmpty() && result.inSideFile)
        result.problem = "The values could not be stored in the file: " + why_not_in_file + ". They were saved to " +
                         metadata_side_file (audioFile).getFullPathName() + " instead.";
    else if (why_not_in_file.isNotEmpty())
        result.problem = "The values could not be stored: " + why_not_in_file + "; " + why_not_beside + ".";
    else if (!result.inSideFile)
        result.problem = "The values could not be stored: " + why_not_beside + ".";
    return result;
}
} // namespace zk
