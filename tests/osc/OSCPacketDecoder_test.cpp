/*
 * Checks the decoding of OSC packets from raw bytes, both through a one-shot function and through
 * a decoder object reused across packets. Packets come from the shared test helpers, go in as
 * pointer and size, and are read back through JUCE's own getters. The one-shot result is the
 * reference for the reused decoder, so state carried over between packets shows up as a
 * difference. A parameterised suite then feeds malformed packets, which must give an empty result.
 */
#include <gtest/gtest.h>

#include "orvn_osc/OSCPacketDecoder.h"
#include "osc/Osc_test_support.h"

namespace
{
using namespace orvn::testing;
using orvn::decodeOSCPacket;

std::optional<juce::OSCBundle::Element> decode (const Packet& packet)
{
    return decodeOSCPacket (packet.bytes.data(), static_cast<int> (packet.bytes.size()));
}

TEST (decodeOSCPacket, reads_every_supported_argument_type)
{
    // The arguments follow the tag order i, f, s, b, r. The blob is its length 3, the bytes abc
    // and one pad byte that brings it to a multiple of four; without the pad the colour word would
    // start one byte early.
    const auto packet = message_packet ("/all", "ifsbr")
                            .int32 (-7)
                            .float32 (2.5f)
                            .text ("hello")
                            .int32 (3)
                            .raw ("abc")
                            .pad()
                            .int32 (static_cast<int32_t> (0x11223344));
    const auto element = decode (packet);
    ASSERT_TRUE (element.has_value());
    ASSERT_TRUE (element->isMessage());
    const auto& message = element->getMessage();
    EXPECT_EQ (message.getAddressPattern().toString(), "/all");
    ASSERT_EQ (message.size(), 5);
    EXPECT_EQ (message[0].getInt32(), -7);
    EXPECT_EQ (message[1].getFloat32(), 2.5f);
    EXPECT_EQ (message[2].getString(), "hello");
    EXPECT_EQ (message[3].getBlob(), juce::MemoryBlock ("abc", 3));
    // The word 0x11223344 is read from its high byte down, so red is 0x11 and alpha is the low
    // byte 0x44. Checking both ends catches a reversed byte order.
    EXPECT_EQ (message[4].getColour().red, 0x11);
    EXPECT_EQ (message[4].getColour().alpha, 0x44);
}

TEST (decodeOSCPacket, opens_nested_bundles_up_to_16_levels)
{
    const auto element = decode (nested_bundles (16));
    ASSERT_TRUE (element.has_value());
    auto* level = &element->getBundle();
    // The element itself is level 1, so the loop takes 15 steps and stops at the 16th bundle,
    // whose first element is the message. The pointer refers into element, which has to outlive
    // it.
    for (int depth = 1; depth < 16; ++depth)
        level = &(*level)[0].getBundle();
    EXPECT_EQ ((*level)[0].getMessage().getAddressPattern().toString(), "/core");
    EXPECT_EQ ((*level)[0].getMessage()[0].getInt32(), 1);
}

// One decoder keeps the last address pattern: a repeated, a changed, a refused and a
// returning address each decode as a fresh decoder reads them.
TEST (Osc_packet_decoder, a_stream_of_addresses_decodes_as_each_packet_alone)
{
    // The address /a/b comes first, is repeated with a new value and returns last, so a kept
    // pattern must not bring back an old argument. The one with a space is refused and has another
    // packet straight after it.
    const Packet stream[] = {message_packet ("/a/b", "i").int32 (1),
                             message_packet ("/a/b", "i").int32 (2),
                             message_packet ("/a b", "i").int32 (3),
                             message_packet ("/a/b/", "f").float32 (4.0f),
                             message_packet ("/a/*", "").raw (""),
                             message_packet ("/c", "i").int32 (5),
                             message_packet ("/a/b", "i").int32 (6)};
    orvn::Osc_packet_decoder decoder;
    for (const auto& packet : stream)
    {
        const auto expected = decode (packet);
        const auto decoded = decoder.decode (packet.bytes.data(), static_cast<int> (packet.bytes.size()));
        ASSERT_EQ (decoded.has_value(), expected.has_value());
        // A refusal leaves nothing to compare, but the same decoder carries on, so whatever the
        // refused packet left behind is tested by the packets after it.
        if (!expected.has_value())
            continue;
        ASSERT_NE (decoded->message, nullptr);
        const auto& want = expected->getMessage();
        const auto& got = *decoded->message;
        EXPECT_EQ (got.getAddressPattern().toString(), want.getAddressPattern().toString());
        EXPECT_EQ (got.getAddressPattern().containsWildcards(), want.getAddressPattern().containsWildcards());
        EXPECT_TRUE (got.getAddressPattern().matches (juce::OSCAddress ("/a/b")) ==
                     want.getAddressPattern().matches (juce::OSCAddress ("/a/b")));
        ASSERT_EQ (got.size(), want.size());
        for (int i = 0; i < got.size(); ++i)
        {
            ASSERT_EQ (got[i].getType(), want[i].getType());
            if (want[i].isInt32())
            {
                EXPECT_EQ (got[i].getInt32(), want[i].getInt32());
            }
            if (want[i].isFloat32())
            {
                EXPECT_EQ (got[i].getFloat32(), want[i].getFloat32());
            }
        }
    }
}

struct Bad_packet
{
    const char* name;
    Packet packet;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name on a
// failure instead of the bytes of the struct.
void PrintTo (const Bad_packet& c, std::ostream* out)
{
    *out << c.name;
}

class decodeOSCPacket_refuses : public ::testing::TestWithParam<Bad_packet>
{
};

TEST_P (decodeOSCPacket_refuses, a_packet_that_does_not_decode_whole)
{
    const auto& bytes = GetParam().packet.bytes;
    // A copy of exactly the packet's size, so that the address sanitizer sees any read past it.
    const std::unique_ptr<char[]> exact (new char[bytes.size()]);
    std::memcpy (exact.get(), bytes.data(), bytes.size());
    EXPECT_FALSE (decodeOSCPacket (exact.get(), static_cast<int> (bytes.size())).has_value());
}

// Some cases are only a byte or two short. In string_padding_cut_short the text abcde and its
// terminator take 6 bytes where padding calls for 8; in blob_padding_cut_short the 3 bytes lack
// their single pad byte. The names become part of the test names, so they must be unique and keep
// to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    decodeOSCPacket,
    decodeOSCPacket_refuses,
    ::testing::Values (Bad_packet{"bundles_17_deep", nested_bundles (17)},
                       Bad_packet{"garbage", Packet{}.raw ("garbage!")},
                       Bad_packet{"address_without_slash", message_packet ("x", "")},
                       Bad_packet{"address_with_a_space", message_packet ("/a b", "")},
                       Bad_packet{"no_type_tags", Packet{}.text ("/x")},
                       Bad_packet{"tags_without_comma", Packet{}.text ("/x").text ("i").int32 (1)},
                       Bad_packet{"double_tag", message_packet ("/x", "d").int32 (0).int32 (0)},
                       Bad_packet{"int_cut_short", message_packet ("/x", "i").raw ("ab")},
                       Bad_packet{"string_without_end", message_packet ("/x", "s").raw ("abcd")},
                       Bad_packet{"string_padding_cut_short",
                                  message_packet ("/x", "s").raw (std::string ("abcde\0", 6))},
                       Bad_packet{"address_without_end", Packet{}.raw ("/abc")},
                       Bad_packet{"negative_blob", message_packet ("/x", "b").int32 (-4)},
                       Bad_packet{"blob_longer_than_packet", message_packet ("/x", "b").int32 (1000).raw ("abcd")},
                       Bad_packet{"blob_padding_cut_short", message_packet ("/x", "b").int32 (3).raw ("abc")},
                       Bad_packet{"bundle_without_time", Packet{}.text ("#bundle").int32 (0)},
                       Bad_packet{"bundle_element_negative", bundle_packet ({}).int32 (-8)},
                       Bad_packet{"bundle_element_past_end", bundle_packet ({}).int32 (64).raw ("/x\0\0")},
                       Bad_packet{"bundle_element_size_cut_short", bundle_packet ({}).raw (std::string ("\0\0", 2))},
                       Bad_packet{"bundle_element_not_osc", bundle_packet ({Packet{}.raw ("oops")})},
                       Bad_packet{"wrong_bundle_tag", Packet{}.text ("#bundlex").int32 (0).int32 (1)}),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
