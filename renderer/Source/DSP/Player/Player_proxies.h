#pragma once

#include <cstddef>
#include <vector>

#include <gen-cpp/orvane_types.h>

// Where the player publishes the sources of a playing file: the OSC proxy sources, which
// reach the renderer as loop-back plug-in clients. Every call comes from the audio thread
// too: none may allocate or block.
class Player_proxies
{
public:
    using Source = zk::orvane::model::Source;

    virtual ~Player_proxies() = default;

    // The proxies' states in proxy order. Allocates nothing when `out` has room for every
    // proxy and its names have room for 128 bytes.
    virtual void get_sources (std::vector<Source>& out) noexcept = 0;
    // Proxy first + i takes sources[i]; the count becomes first + sources.size(). `first` is
    // the count get_sources gave when the file began: the proxies that are not the player's.
    // A receiver that keeps the two parts apart places the sources above the others as
    // they are now.
    virtual void set_sources (const std::vector<Source>& sources, int first) noexcept = 0;
    // The player's sources go; `count` is the others' count when the file began (a receiver
    // that keeps the parts apart keeps the others as they are now).
    virtual void set_source_count (std::size_t count) noexcept = 0;
};
