#pragma once

#include <functional>
#include <memory>

#include <juce_core/juce_core.h>

namespace orvn
{
// Finds the IPv4 address of the renderer's host. A dotted address needs no name server and
// is read at once; a name is looked up on a thread of its own, so that a slow or hanging
// name server never holds up the message thread, and the result comes back on the message
// thread. A name is looked up again on request (it did not resolve, or its host went
// silent), at most once a second.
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

    // The address when the host is written as a dotted IPv4 address, else empty. Never
    // asks a name server.
    static juce::String literal_ipv4 (const juce::String& host);

    // Starts a lookup in the background at once; the result of any lookup started before
    // is dropped. `found` is not called once this object is gone.
    void start (const juce::String& host, Found found);

    // Starts a lookup in the background, unless one is under way or the last one started
    // less than a second ago. `found` is not called once this object is gone.
    void retry (const juce::String& host, Found found);

    // Whether a lookup is under way: started, its result not yet delivered.
    bool is_running() const;

private:
    struct State
    {
        bool running = false;
        bool started_once = false;
        juce::uint32 last_start = 0;
        // Counts the lookups started; only the newest one's result is delivered.
        juce::uint64 generation = 0;
    };

    void launch (const juce::String& host, Found found);

    Resolver resolver;
    MillisecondCounter millisecond_counter;
    std::shared_ptr<State> state = std::make_shared<State>();

    JUCE_DECLARE_NON_COPYABLE (Host_lookup)
};
} // namespace orvn
