#pragma once

// The program's settings file read and written here byte by byte, not by the program's own
// code, so a test sees what a user's file holds.
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include <juce_core/juce_core.h>
#include <zlib.h>

namespace orvn_test
{
inline std::string read_file (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

// The settings file read here byte by byte, not by the program's own reader: "CPRP",
// then a zlib stream of a little-endian count and NUL-terminated key and value pairs.
inline std::map<std::string, std::string> decode_settings_file (const std::string& bytes)
{
    if (bytes.size() < 4 || bytes.compare (0, 4, "CPRP") != 0)
        throw std::runtime_error ("not a compressed settings file");
    z_stream stream{};
    inflateInit (&stream);
    stream.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (bytes.data() + 4));
    stream.avail_in = static_cast<uInt> (bytes.size() - 4);
    std::string content;
    int result = Z_OK;
    while (result == Z_OK)
    {
        char chunk[4096];
        stream.next_out = reinterpret_cast<Bytef*> (chunk);
        stream.avail_out = sizeof (chunk);
        result = inflate (&stream, Z_NO_FLUSH);
        content.append (chunk, sizeof (chunk) - stream.avail_out);
    }
    inflateEnd (&stream);
    if (result != Z_STREAM_END || content.size() < 4)
        throw std::runtime_error ("the settings file's zlib stream is damaged");
    const auto* count_bytes = reinterpret_cast<const unsigned char*> (content.data());
    const uint32_t count =
        count_bytes[0] | count_bytes[1] << 8 | count_bytes[2] << 16 | uint32_t (count_bytes[3]) << 24;
    std::map<std::string, std::string> pairs;
    std::size_t position = 4;
    const auto next_text = [&]
    {
        const auto end = content.find ('\0', position);
        if (end == std::string::npos)
            throw std::runtime_error ("a setting is cut short");
        auto text = content.substr (position, end - position);
        position = end + 1;
        return text;
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        auto key = next_text();
        pairs[key] = next_text();
    }
    return pairs;
}

// The same format written here, for a settings preset made by hand.
inline std::string encode_settings_file (const std::map<std::string, std::string>& pairs)
{
    std::string content (4, '\0');
    const auto count = static_cast<uint32_t> (pairs.size());
    for (int i = 0; i < 4; ++i)
        content[static_cast<std::size_t> (i)] = static_cast<char> ((count >> (8 * i)) & 0xff);
    for (const auto& [key, value] : pairs)
    {
        content += key;
        content += '\0';
        content += value;
        content += '\0';
    }
    uLongf size = compressBound (static_cast<uLong> (content.size()));
    std::string packed (size, '\0');
    if (compress (reinterpret_cast<Bytef*> (packed.data()),
                  &size,
                  reinterpret_cast<const Bytef*> (content.data()),
                  static_cast<uLong> (content.size())) != Z_OK)
        throw std::runtime_error ("zlib refused the settings");
    packed.resize (size);
    return "CPRP" + packed;
}
} // namespace orvn_test
