/*
 * Turns OSC messages into bytes in two ways: from a finished juce::OSCMessage, or argument by
 * argument through a writer. Both lay out the address, the type tags and then the arguments, and
 * share the helpers for text and big-endian numbers. The writer collects tags and argument bytes
 * separately, because the tags come first but are complete only at the end.
 */
#include "orvn_osc/OSCMessageEncoder.h"

#include <cstdint>
#include <cstring>

namespace orvn
{
namespace
{
    void pad (std::vector<char>& out)
    {
        // Pads by the buffer's whole length, which works because each piece starts at a multiple
        // of four.
        while (out.size() % 4 != 0)
            out.push_back ('\0');
    }

    void text (std::vector<char>& out, const juce::String& value)
    {
        const auto* bytes = value.toRawUTF8();
        out.insert (out.end(), bytes, bytes + std::strlen (bytes));
        // The zero is added even when the text fills its last four bytes: "abc" takes 4 bytes,
        // "abcd" 8.
        out.push_back ('\0');
        pad (out);
    }

    void write_int32 (std::vector<char>& out, std::uint32_t bits)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back (static_cast<char> ((bits >> shift) & 0xffu));
    }
} // namespace

OSCMessageWriter::OSCMessageWriter (const juce::String& address_) : address (address_) {}

OSCMessageWriter& OSCMessageWriter::int32 (juce::int32 value)
{
    tags.push_back ('i');
    write_int32 (arguments, static_cast<std::uint32_t> (value));
    return *this;
}

OSCMessageWriter& OSCMessageWriter::float32 (float value)
{
    tags.push_back ('f');
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    write_int32 (arguments, bits);
    return *this;
}

OSCMessageWriter& OSCMessageWriter::string (const juce::String& value)
{
    tags.push_back ('s');
    text (arguments, value);
    return *this;
}

void OSCMessageWriter::finish (std::vector<char>& out) const
{
    out.clear();
    text (out, address);
    text (out, juce::String (tags));
    // The arguments were padded in their own buffer and still line up here, since both texts
    // before them end at a multiple of four.
    out.insert (out.end(), arguments.begin(), arguments.end());
}

std::size_t OSCMessageWriter::size() const
{
    // Must agree with text(): one byte for the zero, then rounded up, so 3 bytes give 4 and 4 give
    // 8.
    const auto padded = [] (std::size_t bytes) { return (bytes + 1 + 3) / 4 * 4; };
    return padded (std::strlen (address.toRawUTF8())) + padded (tags.size()) + arguments.size();
}

bool encodeOSCMessage (const juce::OSCMessage& message, std::vector<char>& out)
{
    out.clear();
    text (out, message.getAddressPattern().toString());
    juce::String tags (",");
    for (const auto& argument : message)
    {
        const auto type = argument.getType();
        // Refused before any argument is written; out then holds just the padded address.
        if (type != 'i' && type != 'f' && type != 's' && type != 'b')
            return false;
        tags += juce::String::charToString (static_cast<juce::juce_wchar> (type));
    }
    text (out, tags);
    for (const auto& argument : message)
    {
        if (argument.isInt32())
        {
            write_int32 (out, static_cast<std::uint32_t> (argument.getInt32()));
        }
        else if (argument.isFloat32())
        {
            const float value = argument.getFloat32();
            std::uint32_t bits;
            std::memcpy (&bits, &value, sizeof (bits));
            write_int32 (out, bits);
        }
        else if (argument.isString())
        {
            text (out, argument.getString());
        }
        else
        {
            const auto& blob = argument.getBlob();
            // The size leaves out the padding after the data: a 5-byte blob writes 5, then takes 8
            // bytes.
            write_int32 (out, static_cast<std::uint32_t> (blob.getSize()));
            const auto* data = static_cast<const char*> (blob.getData());
            out.insert (out.end(), data, data + blob.getSize());
            pad (out);
        }
    }
    return true;
}
} // namespace orvn
