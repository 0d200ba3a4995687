/*
 * Sends address patterns to the server and checks that costly ones are dealt with promptly and
 * that ordinary ones reach the right player call. Some patterns are built from text, and one
 * datagram is given as hex bytes.
 */
#include "Server_fixture.h"

namespace osc_server_test
{
namespace
{
    // Turns each pair of hex digits into one byte; a last unpaired digit is ignored.
    std::string from_hex (const std::string& hex)
    {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back (static_cast<char> (std::stoi (hex.substr (i, 2), nullptr, 16)));
        return bytes;
    }
} // namespace

using ORVNOSCServer_patterns = Server_fixture;

// Matched by backtracking, each of these held the message thread for minutes or more.
TEST_F (ORVNOSCServer_patterns, hostile_patterns_leave_the_server_answering)
{
    const std::string stars (64, '*');
    std::string star_hex;
    for (int i = 0; i < 64; ++i)
        star_hex += "2a";
    const std::string datagrams[] = {
        from_hex ("2f6f72766e2f736f757263652f766f6c756d655f61" + star_hex +
                  "427474656e756174696f6e000000002c696600000000013f000000"),
        orvn::testing::message_packet ("/orvn/player/" + stars + "x", "").bytes,
        orvn::testing::message_packet ("/orvn/" + stars + "/" + stars + "z", "").bytes,
        orvn::testing::message_packet ("/*" + std::string (300, '{') + "a,b}", "").bytes,
        orvn::testing::message_packet ("/orvn/" + std::string (1000, '*'), "").bytes,
    };
    for (const auto& datagram : datagrams)
    {
        peer.send_bytes (port(), datagram);
        // Settling after every datagram ties a stall to the one that caused it, whose first 40
        // bytes are printed.
        ASSERT_TRUE (peer.settle (port())) << datagram.substr (0, 40);
    }
    EXPECT_TRUE (host.effects.empty());
}

TEST_F (ORVNOSCServer_patterns, player_patterns_reach_the_first_player_address_they_match)
{
    // Each address a pattern matches calls the listener once, as the first of them.
    for (const auto* pattern :
         {"/orvn/player/{stop,play}", "/orvn/player/[p]a*", "/orvn/player/n?xt_track", "/orvn/player/***e"})
        peer.send (port(), juce::OSCMessage (pattern));
    ASSERT_TRUE (peer.settle (port()));
    // Five effects from four patterns: {stop,play} matches two addresses and gives play twice,
    // because the server's order decides and not the order inside the braces.
    EXPECT_EQ (host.effects, (std::vector<std::string>{"play", "play", "pause", "next", "pause"}));
}
} // namespace osc_server_test
