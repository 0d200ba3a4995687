/*
 * Decodes a datagram into one OSC message or bundle by moving a bounds-checked cursor over it. The
 * first byte picks the kind; a bundle cuts out a sub-reader for each element and recurses for
 * nested bundles. Malformed input throws from whatever depth it is found at, and decode() turns
 * that into an empty result, so no partial packet gets out. Messages fetch their address pattern
 * through the decoder's one-entry cache, which lasts from one datagram to the next.
 */
#include "orvn_osc/OSCPacketDecoder.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "zk_utils/Strict_utf8.h"

namespace orvn
{
namespace
{
    // Thrown for malformed input and caught in decode(), so the nested readers need no error
    // returns.
    struct Format_error
    {
    };

    // UTF-8 as sent; bytes that are not UTF-8 are read as Latin-1 rather than refused,
    // since older controllers send names that way.
    juce::String decodeText (const char* text, size_t length)
    {
        if (zk::is_strict_utf8 (text, length))
            return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));
        std::vector<juce::juce_wchar> code_points (text, text + length);
        // Where char is signed, byte 0xE9 has arrived as -23; the cast restores 233, its Latin-1
        // code point.
        for (auto& code_point : code_points)
            code_point = static_cast<uint8_t> (code_point);
        // The string is built from a bare pointer, which is read up to a zero.
        code_points.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (code_points.data()));
    }

    // A cursor over bytes that are all checked before they are read.
    class Reader
    {
    public:
        Reader (const char* begin, const char* end) : position (begin), end (end) {}

        size_t remaining() const { return static_cast<size_t> (end - position); }
        bool atEnd() const { return position == end; }
        // The zero given at the end matches neither '#' nor '/', so an empty bundle element is
        // refused as a message.
        char peek() const { return atEnd() ? '\0' : *position; }

        uint32_t readUInt32()
        {
            need (4);
            uint32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value = (value << 8) | static_cast<uint8_t> (*position++);
            return value;
        }

        int32_t readInt32() { return static_cast<int32_t> (readUInt32()); }

        float readFloat32()
        {
            const auto bits = readUInt32();
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        uint64_t readUInt64()
        {
            // Read in a statement of its own, since the operands of | have no fixed order of
            // evaluation.
            const uint64_t high = readUInt32();
            return (high << 32) | readUInt32();
        }

        // Text up to its terminating zero, then padding to a multiple of four bytes.
        juce::String readString()
        {
            const auto bytes = readBytesOfString();
            return decodeText (bytes.data(), bytes.size());
        }

        // The bytes of a string as sent, without its zero and padding.
        std::string_view readBytesOfString()
        {
            // The search stops at this reader's end, so a string in one bundle element can't run
            // into the next.
            const auto* terminator = static_cast<const char*> (std::memchr (position, 0, remaining()));
            if (terminator == nullptr)
                throw Format_error{};
            const std::string_view bytes (position, static_cast<size_t> (terminator - position));
            // The zero counts towards the padded size: 3 characters take 4 bytes, 4 take 8.
            // Missing padding throws.
            skip (padded (bytes.size() + 1));
            return bytes;
        }

        juce::MemoryBlock readBlob()
        {
            const auto size = readInt32();
            if (size < 0)
                throw Format_error{};
            // Checked before the block is made, so a false size neither allocates nor copies.
            need (static_cast<size_t> (size));
            juce::MemoryBlock blob (position, static_cast<size_t> (size));
            skip (padded (static_cast<size_t> (size)));
            return blob;
        }

        // The next `size` bytes as a reader of their own.
        Reader take (size_t size)
        {
            // The part ends at its own size, and this reader moves past it however much of the
            // part gets read.
            need (size);
            Reader part (position, position + size);
            position += size;
            return part;
        }

    private:
        static size_t padded (size_t size) { return (size + 3) & ~size_t{3}; }

        void need (size_t size) const
        {
            if (size > remaining())
                throw Format_error{};
        }

        void skip (size_t size)
        {
            need (size);
            position += size;
        }

        const char* position;
        const char* end;
    };

    juce::OSCArgument readArgument (Reader& reader, char tag)
    {
        switch (tag)
        {
        case 'i':
            return juce::OSCArgument (static_cast<juce::int32> (reader.readInt32()));
        case 'f':
            return juce::OSCArgument (reader.readFloat32());
        case 's':
            return juce::OSCArgument (reader.readString());
        case 'b':
            return juce::OSCArgument (reader.readBlob());
        case 'r':
            return juce::OSCArgument (juce::OSCColour::fromInt32 (reader.readUInt32()));
        default:
            // An unknown tag doesn't say how many bytes to pass over, so the arguments after it
            // can't be found either.
            throw Format_error{};
        }
    }

    juce::OSCMessage readMessage (Reader& reader, Osc_packet_decoder& decoder)
    {
        if (reader.peek() != '/')
            throw Format_error{};
        // The message needs its own copy of the pattern, as the next address may replace the
        // cached one.
        juce::OSCMessage message{decoder.pattern_of (reader.readBytesOfString())};
        // Type tags are ASCII: any byte above it (as UTF-8 or as Latin-1) is refused.
        const auto tags = reader.readBytesOfString();
        // A message without a tag string is refused; a lone comma means no arguments.
        if (tags.empty() || tags.front() != ',')
            throw Format_error{};
        for (const char tag : tags.substr (1))
        {
            if (static_cast<uint8_t> (tag) > 0x7f)
                throw Format_error{};
            message.addArgument (readArgument (reader, tag));
        }
        return message;
    }

    juce::OSCBundle readBundle (Reader& reader, Osc_packet_decoder& decoder, int depth)
    {
        // Bounds the recursion: the outermost bundle has depth 1, so 16 levels pass and a 17th
        // fails.
        if (depth > max_bundle_depth)
            throw Format_error{};
        if (reader.readString() != "#bundle")
            throw Format_error{};
        juce::OSCBundle bundle{juce::OSCTimeTag (reader.readUInt64())};
        while (!reader.atEnd())
        {
            const auto size = reader.readInt32();
            // Elements come in whole four-byte units; take() then checks the size against what is
            // left.
            if (size < 0 || size % 4 != 0)
                throw Format_error{};
            auto element = reader.take (static_cast<size_t> (size));
            if (element.peek() == '#')
                bundle.addElement (readBundle (element, decoder, depth + 1));
            else
                bundle.addElement (readMessage (element, decoder));
        }
        return bundle;
    }
} // namespace

const juce::OSCAddressPattern& Osc_packet_decoder::pattern_of (std::string_view address)
{
    // Raw bytes are compared, so a repeated address skips both decoding and parsing. After a
    // failed address last_address still names an earlier one, and the empty pattern keeps that
    // from matching.
    if (!last_pattern.has_value() || address != last_address)
    {
        last_pattern.reset();
        // May throw for characters OSC does not allow; nothing is kept then.
        last_pattern.emplace (decodeText (address.data(), address.size()));
        last_address.assign (address);
    }
    return *last_pattern;
}

std::optional<Osc_packet> Osc_packet_decoder::decode (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return std::nullopt;
    try
    {
        Reader reader (data, data + size);
        Osc_packet packet;
        if (reader.peek() == '#')
            packet.bundle = std::make_unique<juce::OSCBundle> (readBundle (reader, *this, 1));
        else
            packet.message = std::make_unique<juce::OSCMessage> (readMessage (reader, *this));
        return packet;
    }
    catch (const Format_error&)
    {
    }
    catch (const juce::OSCFormatError&) // an address with characters OSC does not allow
    {
    }
    return std::nullopt;
}

std::optional<juce::OSCBundle::Element> decodeOSCPacket (const char* data, int size)
{
    // With a new decoder per call, the cache serves just the messages within one bundle.
    Osc_packet_decoder decoder;
    auto packet = decoder.decode (data, size);
    if (!packet.has_value())
        return std::nullopt;
    // decode() sets exactly one of the two pointers, so without a message there is a bundle.
    if (packet->message != nullptr)
        return juce::OSCBundle::Element (*packet->message);
    return juce::OSCBundle::Element (*packet->bundle);
}
} // namespace orvn
