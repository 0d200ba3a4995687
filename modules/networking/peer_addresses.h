#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <unordered_map>

#include "link_error.h"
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
    // The same for the line saying why the link closed one of its connections: each reason
    // throttled apart, as each tells a different fault.
    bool may_log (const std::string& address,
                  link_error reason,
                  zk::Log_throttle::clock::time_point now,
                  std::size_t& held_back);

    std::size_t size() const { return entries.size(); }

    // Addresses without sessions are forgotten once this many are known.
    static constexpr std::size_t max_remembered = 4096;

private:
    static constexpr std::size_t line_kinds = 3;

    struct entry
    {
        std::size_t sessions = 0;
        // The kinds of line, then the reasons for closing, in the order of their enums.
        std::array<zk::Log_throttle, line_kinds + link_error_count> throttles;
    };
    entry& at (const std::string& address);

    std::unordered_map<std::string, entry> entries;
};

// " (N more lines like it from this address were left out)" for what a throttle held back;
// empty when it held back none.
std::string left_out (std::size_t held_back);

// Writes "Closing <peer>: " and what why writes, for a connection from address the link
// closes for reason: the first such line, then at most one a second, which counts those
// left out. A peer that connects, sends garbage and resets in a loop would otherwise grow
// the log by a line a connection. Every line is written when addresses is null.
void log_closing (peer_addresses* addresses,
                  const std::string& address,
                  const std::string& peer,
                  link_error reason,
                  const std::function<void (std::ostream&)>& why);
} // namespace vintrel::networking
