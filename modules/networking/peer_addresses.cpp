#include "peer_addresses.h"

namespace vintrel::networking
{
std::size_t peer_addresses::sessions (const std::string& address) const
{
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
    auto& entry = at (address);
    auto& throttle = kind == line::connection ? entry.connections
                     : kind == line::refusal  ? entry.refusals
                                              : entry.endings;
    return throttle.allow (now, held_back);
}

peer_addresses::entry& peer_addresses::at (const std::string& address)
{
    if (entries.size() >= max_remembered && entries.find (address) == entries.end())
        std::erase_if (entries, [] (const auto& item) { return item.second.sessions == 0; });
    return entries[address];
}
} // namespace vintrel::networking
