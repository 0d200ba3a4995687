#include "Network/OSC/Server/Reply_budget.h"

#include <algorithm>

std::string Reply_budget::sender_key (const std::string& ip, int port)
{
    if (ip.rfind ("127.", 0) != 0)
        return ip;
    return ip + ":" + std::to_string (port);
}

Reply_budget::Bucket& Reply_budget::refilled (const std::string& ip, double now)
{
    auto found = senders.find (ip);
    if (found == senders.end())
    {
        if (senders.size() >= limits.max_senders && !senders.empty())
        {
            const auto oldest =
                std::min_element (senders.begin(),
                                  senders.end(),
                                  [] (const auto& a, const auto& b) { return a.second.last < b.second.last; });
            senders.erase (oldest);
        }
        found = senders.emplace (ip, Bucket{limits.replies_per_second, limits.bytes_per_second, now}).first;
    }
    auto& bucket = found->second;
    const auto elapsed = std::max (0.0, now - bucket.last);
    bucket.replies = std::min (limits.replies_per_second, bucket.replies + elapsed * limits.replies_per_second);
    bucket.bytes = std::min (limits.bytes_per_second, bucket.bytes + elapsed * limits.bytes_per_second);
    bucket.last = std::max (bucket.last, now);
    return bucket;
}

bool Reply_budget::take_reply (const std::string& ip, double now)
{
    auto& bucket = refilled (ip, now);
    if (bucket.replies < 1.0)
        return false;
    bucket.replies -= 1.0;
    return true;
}

bool Reply_budget::take_bytes (const std::string& ip, std::size_t bytes, double now)
{
    auto& bucket = refilled (ip, now);
    const auto wanted = static_cast<double> (bytes);
    if (bucket.bytes < wanted)
        return false;
    bucket.bytes -= wanted;
    return true;
}
