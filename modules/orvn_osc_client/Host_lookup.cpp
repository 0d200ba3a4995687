/*
 * Resolves a host name on a detached thread and hands the result to a callback through the JUCE
 * message queue. Starting and retrying share one launch step, which stamps the time and raises a
 * generation number in the shared State. The thread holds only a weak pointer to that State, so a
 * late result finds out by itself whether it is still wanted.
 */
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
    // Points into the list getaddrinfo allocated, so the text must be made before that list is
    // freed.
    const auto* address = &reinterpret_cast<const sockaddr_in*> (found->ai_addr)->sin_addr;
    const bool converted = ::inet_ntop (AF_INET, address, text, sizeof (text)) != nullptr;
    ::freeaddrinfo (found);
    return converted ? juce::String (text) : juce::String();
}

juce::String Host_lookup::literal_ipv4 (const juce::String& host)
{
    in_addr address{};
    if (::inet_pton (AF_INET, host.toRawUTF8(), &address) != 1)
        return {};
    char text[INET_ADDRSTRLEN]{};
    return ::inet_ntop (AF_INET, &address, text, sizeof (text)) != nullptr ? juce::String (text) : juce::String();
}

void Host_lookup::start (const juce::String& host, Found found)
{
    launch (host, std::move (found));
}

void Host_lookup::retry (const juce::String& host, Found found)
{
    auto& current = *state;
    const auto now = millisecond_counter();
    // Unsigned subtraction survives the counter's wrap: from 4294967000 to 200 is 496 ms, still
    // too soon. `started_once` keeps a first retry from being refused while the counter itself is
    // below 1000.
    if (current.running || (current.started_once && now - current.last_start < retry_interval_ms))
        return;
    launch (host, std::move (found));
}

bool Host_lookup::is_running() const
{
    return state->running;
}

void Host_lookup::launch (const juce::String& host, Found found)
{
    auto& current = *state;
    current.running = true;
    current.started_once = true;
    current.last_start = millisecond_counter();
    const auto generation = ++current.generation;
    // Detached: a lookup that hangs must hold up neither the message thread nor the end
    // of the program; its result then goes nowhere.
    std::thread (
        [resolve = resolver, host, generation, found = std::move (found), weak = std::weak_ptr<State> (state)]
        {
            const auto ip = resolve (host);
            juce::MessageManager::callAsync (
                [weak, host, ip, generation, found]
                {
                    // Locked here rather than on the lookup thread, which never touches the State
                    // itself.
                    const auto alive = weak.lock();
                    if (alive == nullptr || alive->generation != generation)
                        return;
                    // Cleared before the callback, so that a lookup started from within it stays
                    // marked as running.
                    alive->running = false;
                    found (host, ip);
                });
        })
        .detach();
}
} // namespace orvn
