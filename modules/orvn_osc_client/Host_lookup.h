#pragma once

#include <functional>
#include <memory>

#include <juce_core/juce_core.h>

namespace orvn
{
// Finds the IPv4 address of the renderer's host. The first lookup is the caller's own; a
// host that did not resolve then is looked up again on request, on a thread of its own
// so that a slow name server never holds up the message thread, at most once a second,
// and the result comes back on the message thread.
class Host_lookup
{
public:
    // The host's first IPv4 address in dotted form, or empty when it has none. May block.
    using Resolver = std::function<juce::String (const juce::String& host)>;
    // Message thread; an empty address: the host is still unresolved.
    using Found = std::function<void (const juce::String& host, const juce::String& ip)>;
    using MillisecondCounter = std::function<juce::uint32()>;

    Host_lookup (Resolver resolver, MillisecondCounter millisecond_counter);
    ~Host_lookup();

    // getaddrinfo restricted to IPv4.
    static juce::String resolve_ipv4 (const juce::String& host);

    // Looks the host up on the calling thread.
    juce::String resolve_now (const juce::String& host) const;

    // Starts a lookup in the background, unless one is under way or the last one started
    // less than a second ago. `found` is not called once this object is gone.
    void retry (const juce::String& host, Found found);

private:
    struct State
    {
        bool running = false;
        bool started_once = false;
        juce::uint32 last_start = 0;
    };

    Resolver resolver;
    MillisecondCounter millisecond_counter;
    std::shared_ptr<State> state = std::make_shared<State>();

    JUCE_DECLARE_NON_COPYABLE (Host_lookup)
};
} // namespace orvn
