/*
 * Decides whether a reply may be sent by charging token buckets that are topped up lazily, from
 * the time passed since their last use, so no timer is needed. Both take functions first find or
 * create the address's bucket; take_reply then also charges a bucket for the port inside it. A
 * refused request still refreshes the time last heard, which is what eviction goes by.
 */
#include "Network/OSC/Server/Reply_budget.h"

#include <algorithm>

namespace
{
// Adds what `elapsed` seconds bring at `rate`, up to one second of it.
double refill (double level, double rate, double elapsed)
{
    // At rate 200 and level 50, half a second gives 150; two seconds would give 450 and is capped
    // at 200.
    return std::min (rate, level + elapsed * rate);
}
} // namespace

std::string Reply_budget::sender_key (const std::string& ip, int port)
{
    if (ip.rfind ("127.", 0) != 0)
        return ip;
    return ip + ":" + std::to_string (port);
}

Reply_budget::Bucket& Reply_budget::refilled (const std::string& key, double now)
{
    auto found = senders.find (key);
    if (found == senders.end())
    {
        // Room is made before the insertion, so the new entry can't be the one evicted. The check
        // for an empty table keeps erase off end() when max_senders is 0; one address is then
        // still held.
        if (senders.size() >= limits.max_senders && !senders.empty())
        {
            const auto oldest =
                std::min_element (senders.begin(),
                                  senders.end(),
                                  [] (const auto& a, const auto& b) { return a.second.last < b.second.last; });
            senders.erase (oldest);
        }
        found = senders.emplace (key, Bucket{limits.replies_per_address_per_second, limits.bytes_per_second, now, {}})
                    .first;
    }
    auto& bucket = found->second;
    // A `now` earlier than the last one counts as no time passed, and `last` never moves back, so
    // no interval is refilled twice.
    const auto elapsed = std::max (0.0, now - bucket.last);
    bucket.replies = refill (bucket.replies, limits.replies_per_address_per_second, elapsed);
    bucket.bytes = refill (bucket.bytes, limits.bytes_per_second, elapsed);
    bucket.last = std::max (bucket.last, now);
    return bucket;
}

Reply_budget::Port_bucket& Reply_budget::refilled_port (Bucket& address, int port, double now)
{
    auto& ports = address.ports;
    auto found = std::find_if (ports.begin(), ports.end(), [port] (const auto& p) { return p.port == port; });
    if (found == ports.end())
    {
        if (ports.size() >= std::max<std::size_t> (1, limits.max_ports_per_address))
            ports.erase (std::min_element (
                ports.begin(), ports.end(), [] (const auto& a, const auto& b) { return a.last < b.last; }));
        ports.push_back ({port, limits.replies_per_second, now});
        found = ports.end() - 1;
    }
    found->replies = refill (found->replies, limits.replies_per_second, std::max (0.0, now - found->last));
    found->last = std::max (found->last, now);
    return *found;
}

bool Reply_budget::take_reply (const std::string& ip, int port, double now)
{
    auto& address = refilled (sender_key (ip, port), now);
    auto& sender = refilled_port (address, port, now);
    // Both levels are checked before either is charged, so a refusal costs nothing. With the
    // default limits, five ports drawing 200 each use up their address's 1000.
    if (address.replies < 1.0 || sender.replies < 1.0)
        return false;
    address.replies -= 1.0;
    sender.replies -= 1.0;
    return true;
}

bool Reply_budget::take_bytes (const std::string& ip, int port, std::size_t bytes, double now)
{
    auto& bucket = refilled (sender_key (ip, port), now);
    const auto wanted = static_cast<double> (bytes);
    // The level never exceeds one second's worth, so a reply larger than bytes_per_second is
    // refused however long the sender was quiet.
    if (bucket.bytes < wanted)
        return false;
    bucket.bytes -= wanted;
    return true;
}
