#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "zk_utils/Log_throttle.h"

namespace vintrel::networking
{
// What the link keeps per remote address: how many sessions it holds, so that one host
// cannot take every place, and a log throttle for the lines its connections cause, so that
// connecting and resetting in a loop cannot grow the log without end.
class peer_addresses
{
public:
    std::size_t sessions (const std::string& address) const;
    void opened (const std::string& address);
    void closed (const std::string& address);

    // Connections accepted, refused and ended: each kind throttled apart, so that a
    // refusal or the end of a connection is told even right after another one began.
    enum class line
    {
        connection,
        refusal,
        ending
    };
    // Whether a line about address may be written at now; held_back as zk::Log_throttle's.
    bool
    may_log (const std::string& address, line kind, zk::Log_throttle::clock::time_point now, std::size_t& held_back);

    std::size_t size() const { return entries.size(); }

    // Addresses without sessions are forgotten once this many are known.
    static constexpr std::size_t max_remembered = 4096;

private:
    struct entry
    {
        std::size_t sessions = 0;
        zk::Log_throttle connections, refusals, endings;
    };
    entry& at (const std::string& address);

    std::unordered_map<std::string, entry> entries;
};
} // namespace vintrel::networking
