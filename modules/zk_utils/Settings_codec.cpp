/*
 * Turns settings into the binary file format and back. encode_settings builds the count and the
 * strings in memory, then compresses them behind the magic number. decode_settings picks the path
 * by that number, inflating or copying the rest into one buffer, and then walks the buffer with a
 * position that read_text moves on. The first thing found wrong ends the decoding with a reason
 * and no properties, so a caller never gets half a file.
 */
#include "Settings_codec.h"

#include "Strict_utf8.h"

#include <cstring>
#include <vector>

#include <zlib.h>

namespace zk
{
namespace
{
    constexpr uint32_t compressed_magic = 0x50525043; // "CPRP"
    constexpr uint32_t plain_magic = 0x504f5250;      // "PROP"
    constexpr std::size_t max_content_bytes = max_settings_bytes;

    uint32_t little_endian (const unsigned char* bytes)
    {
        // The lowest byte comes first: 10 01 00 00 gives 0x10 + 0x100 = 272. Reads four bytes
        // unchecked, so callers test the size before.
        return uint32_t (bytes[0]) | uint32_t (bytes[1]) << 8 | uint32_t (bytes[2]) << 16 | uint32_t (bytes[3]) << 24;
    }

    Decoded_settings refused (std::string problem)
    {
        return {std::nullopt, std::move (problem)};
    }

    // Inflates one whole zlib stream in chunks of 16 KiB, appending to content. On false, problem
    // holds the reason and content may hold a part, which the caller must drop. Each way out after
    // a successful inflateInit goes through inflateEnd, which frees zlib's state.
    bool
    inflate_all (const unsigned char* data, std::size_t size, std::vector<unsigned char>& content, std::string& problem)
    {
        z_stream stream{};
        if (inflateInit (&stream) != Z_OK)
        {
            problem = "cannot start decompressing";
            return false;
        }
        stream.next_in = const_cast<unsigned char*> (data);
        stream.avail_in = static_cast<uInt> (size);
        int result = Z_OK;
        unsigned char chunk[16384];
        while (result == Z_OK)
        {
            stream.next_out = chunk;
            stream.avail_out = sizeof (chunk);
            result = inflate (&stream, Z_NO_FLUSH);
            const auto produced = sizeof (chunk) - stream.avail_out;
            // Tested before the chunk is added, so content never grows past the limit however well
            // the input compresses.
            if (content.size() + produced > max_content_bytes)
            {
                inflateEnd (&stream);
                problem = "the content is implausibly large";
                return false;
            }
            content.insert (content.end(), chunk, chunk + produced);
            if (result == Z_BUF_ERROR && stream.avail_in == 0)
                break;
        }
        const auto left = stream.avail_in;
        inflateEnd (&stream);
        // Only Z_STREAM_END means that the stream was complete and its checksum matched. Input
        // that runs out early leaves inflate without progress, and the loop ends with Z_BUF_ERROR.
        if (result != Z_STREAM_END)
        {
            problem = result == Z_DATA_ERROR ? "the compressed data is damaged" : "the compressed data is cut short";
            return false;
        }
        if (left != 0)
        {
            problem = "bytes follow the compressed data";
            return false;
        }
        return true;
    }

    // Takes the text from position up to its NUL and moves position past that NUL. When no NUL is
    // left, or the text is not strict UTF-8, it returns false and position stays.
    bool read_text (const std::vector<unsigned char>& content, std::size_t& position, juce::String& text)
    {
        const auto* start = content.data() + position;
        const auto* end = static_cast<const unsigned char*> (std::memchr (start, 0, content.size() - position));
        if (end == nullptr)
            return false;
        const auto length = static_cast<std::size_t> (end - start);
        // Shortest forms only: what a save writes back.
        if (!is_strict_utf8 (start, length))
            return false;
        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), static_cast<int> (length));
        position += length + 1;
        return true;
    }
} // namespace

juce::MemoryBlock encode_settings (const juce::StringPairArray& properties)
{
    juce::MemoryOutputStream content;
    content.writeInt (properties.size());
    for (int i = 0; i < properties.size(); ++i)
    {
        content.writeString (properties.getAllKeys()[i]);
        content.writeString (properties.getAllValues()[i]);
    }

    juce::MemoryOutputStream file;
    file.writeInt (static_cast<int> (compressed_magic));
    {
        // The compressor writes the end of its stream when it is destroyed, so this scope must
        // close before the block is taken from file.
        juce::GZIPCompressorOutputStream zipped (file, 9);
        zipped.write (content.getData(), content.getDataSize());
    }
    return file.getMemoryBlock();
}

Decoded_settings decode_settings (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (size < 4)
        return refused ("the file is too short");
    if (size > max_content_bytes)
        return refused ("the file is implausibly large");

    std::vector<unsigned char> content;
    const auto magic = little_endian (bytes);
    if (magic == compressed_magic)
    {
        std::string problem;
        if (!inflate_all (bytes + 4, size - 4, content, problem))
            return refused (problem);
    }
    else if (magic == plain_magic)
        content.assign (bytes + 4, bytes + size);
    else
        return refused ("the file is not a settings file");

    if (content.size() < 4)
        return refused ("the content is cut short");
    // Checked against the size before the loop trusts it: 10 bytes of content leave 6 after the
    // count, so at most 3 pairs.
    const auto count = static_cast<int32_t> (little_endian (content.data()));
    // Every pair takes at least its two terminators.
    if (count < 0 || static_cast<std::size_t> (count) > (content.size() - 4) / 2)
        return refused ("the number of settings is wrong");

    // False makes the keys case-sensitive, so two that differ only in case both stay.
    juce::StringPairArray properties (false);
    std::size_t position = 4;
    for (int32_t i = 0; i < count; ++i)
    {
        juce::String key, value;
        if (!read_text (content, position, key) || !read_text (content, position, value))
            return refused ("a setting is cut short or not UTF-8 text");
        // A pair with an empty key is read past but not kept; of two equal keys the later value
        // wins.
        if (key.isNotEmpty())
            properties.set (key, value);
    }
    if (position != content.size())
        return refused ("bytes follow the last setting");
    return {std::move (properties), {}};
}
} // namespace zk
