#pragma once

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Plugin_peer.h"

// Raw pieces of the link's wire for the server tests: length prefixes and whole frames.
namespace networking::testing
{
inline std::string big_endian (uint32_t value)
{
    return {char (value >> 24), char (value >> 16), char (value >> 8), char (value)};
}

// A plug-in claiming a channel, with a name when one is given.
inline std::string claim_frame (int channel, const std::string& name = {})
{
    return framed_call (
        [&] (auto& client)
        {
            zk::orvane::model::SourceDiff diff;
            diff.source_index = static_cast<int16_t> (channel);
            diff.__set_channel (static_cast<int16_t> (channel));
            if (!name.empty())
                diff.__set_name (name);
            client.apply_source_diff (diff);
        });
}

inline std::size_t allocated_bytes()
{
    return mallinfo2().uordblks;
}
} // namespace networking::testing
