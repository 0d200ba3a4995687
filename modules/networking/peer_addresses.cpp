/*
 * Keeps a session count and a set of log throttles for each remote address, and uses them to limit
 * the lines written about it. Both live in one entry, created on first use, so dropping an entry
 * also forgets what its throttles held back.
 */
#include "peer_addresses.h"

#include <iostream>

namespace vintrel::networking
{
std::size_t peer_addresses::sessions (const std::string& address) const
{
    // Looks up without creating an entry, so merely asking about an address does not grow the map.
    const auto found = entries.find (address);
    return found != entries.end() ? found->second.sessions : 0;
}

void peer_addresses::opened (const std::string& address)
{
    ++at (address).sessions;
}

void peer_addresses::closed (const std::string& address)
{
    const auto found = entries.find (address);
    if (found != entries.end() && found->second.sessions > 0)
        --found->second.sessions;
}

bool peer_addresses::may_log (const std::string& address,
                              line kind,
                              zk::Log_throttle::clock::time_point now,
                              std::size_t& held_back)
{
    return at (address).throttles[static_cast<std::size_t> (kind)].allow (now, held_back);
}

bool peer_addresses::may_log (const std::string& address,
                              link_error reason,
                              zk::Log_throttle::clock::time_point now,
                              std::size_t& held_back)
{
    // Reasons start at 1 and follow the three line kinds: frame_too_large is 2, so its throttle is
    // at 3 + 1 = 4.
    const auto index = line_kinds + static_cast<std::size_t> (static_cast<int> (reason) - 1);
    return at (address).throttles.at (index).allow (now, held_back);
}

peer_addresses::entry& peer_addresses::at (const std::string& address)
{
    // Only a new address triggers the sweep. Entries with open sessions survive it, as their count
    // is still needed, so the map can exceed max_remembered.
    if (entries.size() >= max_remembered && entries.find (address) == entries.end())
        std::erase_if (entries, [] (const auto& item) { return item.second.sessions == 0; });
    return entries[address];
}

std::string left_out (std::size_t held_back)
{
    return held_back > 0 ? " (" + std::to_string (held_back) + " more lines like it from this address were left out)"
                         : "";
}

void log_closing (peer_addresses* addresses,
                  const std::string& address,
                  const std::string& peer,
                  link_error reason,
                  const std::function<void (std::ostream&)>& why)
{
    std::size_t held = 0;
    // Checked before why is called, so a line held back costs no formatting.
    if (addresses != nullptr && !addresses->may_log (address, reason, zk::Log_throttle::clock::now(), held))
        return;
    std::clog << "Closing " << peer << ": ";
    why (std::clog);
    std::clog << left_out (held) << std::endl;
}
} // namespace vintrel::networking
