#include "Host_lookup.h"

#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <juce_events/juce_events.h>

namespace orvn
{
namespace
{
    constexpr juce::uint32 retry_interval_ms = 1000;
} // namespace

Host_lookup::Host_lookup (Resolver resolver_, MillisecondCounter counter)
    : resolver (std::move (resolver_)), millisecond_counter (std::move (counter))
{
}

Host_lookup::~Host_lookup() = default;

juce::String Host_lookup::resolve_ipv4 (const juce::String& host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo (host.toRawUTF8(), nullptr, &hints, &found) != 0 || found == nullptr)
        return {};
    char text[INET_ADDRSTRLEN]{};
    const auto* address = &reinterpret_cast<const sockaddr_in*> (found->ai_addr)->sin_addr;
    const bool converted = ::inet_ntop (AF_INET, address, text, sizeof (text)) != nullptr;
    ::freeaddrinfo (found);
    return converted ? juce::String (text) : juce::String();
}

juce::String Host_lookup::resolve_now (const juce::String& host) const
{
    return resolver (host);
}

void Host_lookup::retry (const juce::String& host, Found found)
{
    auto& current = *state;
    const auto now = millisecond_counter();
    if (current.running || (current.started_once && now - current.last_start < retry_interval_ms))
        return;
    current.running = true;
    current.started_once = true;
    current.last_start = now;
    std::thread (
        [resolve = resolver, host, found = std::move (found), weak = std::weak_ptr<State> (state)]
        {
            const auto ip = resolve (host);
            juce::MessageManager::callAsync (
                [weak, host, ip, found]
                {
                    const auto alive = weak.lock();
                    if (alive == nullptr)
                        return;
                    alive->running = false;
                    found (host, ip);
                });
        })
        .detach();
}
} // namespace orvn
