#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

// Audio files whose headers say what the test wants, however implausible: PCM WAV with a
// little-endian "fmt " chunk and AIFF with a "COMM" chunk, each with a small sound chunk.
namespace crafted_audio
{
struct Header
{
    const char* what;
    bool aiff;
    int channels; // as stored: 16 bits, signed in AIFF
    double rate;
    int bits;
    int block_align; // WAV only; -1: channels x bytes per sample
    bool opens;      // whether the player may open it
};

// The headers that crashed the program, and the plausible ones just inside the limits.
inline const std::vector<Header>& headers()
{
    static const std::vector<Header> table{
        {"WAV 8-bit, channel field 0x8000, block align 0", false, 0x8000, 44100.0, 8, 0, false},
        {"WAV 8-bit, 32767 channels", false, 32767, 44100.0, 8, -1, false},
        {"WAV 16-bit mono at 1,000,000,000 Hz", false, 1, 1.0e9, 16, -1, false},
        {"AIFF 32767 channels", true, 32767, 44100.0, 16, -1, false},
        {"AIFF -32768 channels", true, -32768, 44100.0, 16, -1, false},
        {"AIFF mono at 1073741823 Hz", true, 1, 1073741823.0, 16, -1, false},
        {"AIFF mono of 65295-bit samples", true, 1, 44100.0, 65295, -1, false},
        {"WAV 257 channels", false, 257, 48000.0, 16, -1, false},
        {"WAV mono at 7999 Hz", false, 1, 7999.0, 16, -1, false},
        {"WAV mono at 768001 Hz", false, 1, 768001.0, 16, -1, false},
        {"WAV 256 channels at 768 kHz", false, 256, 768000.0, 16, -1, true},
        {"WAV mono at 8 kHz", false, 1, 8000.0, 16, -1, true},
        {"AIFF stereo at 48 kHz", true, 2, 48000.0, 16, -1, true},
    };
    return table;
}

inline void put_le (std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
}

inline void put_be (std::string& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
}

// An 80-bit IEEE extended number of a whole positive rate, as "COMM" stores it.
inline void put_extended (std::string& out, double rate)
{
    auto whole = static_cast<std::uint64_t> (rate);
    int exponent = 63;
    while ((whole & (std::uint64_t{1} << 63)) == 0)
    {
        whole <<= 1;
        --exponent;
    }
    put_be (out, static_cast<std::uint32_t> (16383 + exponent), 2);
    put_be (out, static_cast<std::uint32_t> (whole >> 32), 4);
    put_be (out, static_cast<std::uint32_t> (whole & 0xffffffffu), 4);
}

constexpr std::uint32_t sound_bytes = 4096;

inline std::string bytes_of (const Header& header)
{
    const auto channels = static_cast<std::uint32_t> (header.channels) & 0xffffu;
    const auto frame_bytes = channels * static_cast<std::uint32_t> (header.bits / 8);
    std::string out;
    if (!header.aiff)
    {
        out += "RIFF";
        put_le (out, 4 + 8 + 16 + 8 + sound_bytes, 4);
        out += "WAVEfmt ";
        put_le (out, 16, 4);
        put_le (out, 1, 2);
        put_le (out, channels, 2);
        const auto rate = static_cast<std::uint32_t> (header.rate);
        put_le (out, rate, 4);
        put_le (out, rate * frame_bytes, 4);
        put_le (out, header.block_align >= 0 ? static_cast<std::uint32_t> (header.block_align) : frame_bytes, 2);
        put_le (out, static_cast<std::uint32_t> (header.bits), 2);
        out += "data";
        put_le (out, sound_bytes, 4);
        out.append (sound_bytes, '\0');
        return out;
    }
    out += "FORM";
    put_be (out, 4 + 8 + 18 + 8 + 8 + sound_bytes, 4);
    out += "AIFFCOMM";
    put_be (out, 18, 4);
    put_be (out, channels, 2);
    put_be (out, frame_bytes > 0 ? sound_bytes / frame_bytes : 0, 4);
    put_be (out, static_cast<std::uint32_t> (header.bits), 2);
    put_extended (out, header.rate);
    out += "SSND";
    put_be (out, 8 + sound_bytes, 4);
    put_be (out, 0, 4);
    put_be (out, 0, 4);
    out.append (sound_bytes, '\0');
    return out;
}

inline juce::File write (const juce::File& folder, const juce::String& name, const Header& header)
{
    const auto file = folder.getChildFile (name + (header.aiff ? ".aiff" : ".wav"));
    const auto bytes = bytes_of (header);
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}
} // namespace crafted_audio
