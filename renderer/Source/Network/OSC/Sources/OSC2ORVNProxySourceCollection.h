#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "Network/OSC/Proxy/OSC2ORVNProxySource.h"
#include "Network/OSC/Sources/Proxy_source_host.h"
#include "Network/OSC/Sources/Proxy_source_receivers.h"
#include "orvn_osc/OSCLogger.h"
#include "orvn_osc/OSCReceiver.h"
#include "zk_utils/Latest_slots.h"
#include "zk_utils/Once_per_text.h"

// The OSC proxy sources and the listeners of the "/orvn/source/" addresses.
class OSC2ORVNProxySourceCollection
{
public:
    using Source = zk::orvane::model::Source;

    static constexpr std::size_t max_sources = 256;

    OSC2ORVNProxySourceCollection (Proxy_source_host& renderer,
                                   OSCLogger& logger,
                                   const std::string& host,
                                   orvn::OSCReceiver& receiver);
    ~OSC2ORVNProxySourceCollection();

    // Message thread. Counts above max_sources are clamped (and logged).
    void setSourceCount (std::size_t n);
    // Message thread: a count a peer asks for. While a device runs the proxies stop at its
    // inputs, as a proxy beyond them could claim no channel; each such request is logged
    // once.
    void request_source_count (std::size_t n);

    // Any thread, the audio thread included: never allocate or block. The latest
    // posting wins; the next pump() applies it on the message thread.
    void post_source_count (std::size_t n) noexcept;
    void post_sources (const std::vector<Source>& sources, int first) noexcept;

    // Any thread: the proxies' desired states as of the last pump, with what was posted
    // since laid over them. Fills `out` without allocating when its capacity and its
    // names' capacities suffice (max_sources sources, 128-byte names).
    void copy_sources (std::vector<Source>& out) const noexcept;

    // Message thread, every 20 ms: applies what was posted, runs update() on every
    // proxy under `lock` and publishes their desired states.
    void pump();

    // Recursive: guards `sources` and every proxy's desired state.
    juce::CriticalSection lock;
    // Shared by the proxies: when the link goes away they all retry at once.
    std::shared_ptr<Reconnect_log> reconnect_log = std::make_shared<Reconnect_log>();
    std::vector<std::unique_ptr<OSC2ORVNProxySource>> sources;

private:
    // A count, and states for the proxies from `first` on, waiting for the pump.
    struct Posting
    {
        std::size_t count = 0;
        std::size_t first = 0;
        std::size_t state_count = 0;
        std::array<Source, max_sources> states;
    };

    // The proxies' desired states as the last pump left them.
    struct Snapshot
    {
        std::size_t count = 0;
        std::array<Source, max_sources> states;
    };

    void resize (std::size_t n);
    void apply_posting();
    bool publish_snapshot();

    Proxy_source_host& renderer;
    OSCLogger& logger;
    std::string host;
    orvn::OSCReceiver& receiver;

    // Two writers (the audio thread and the message thread), a pinned reader and the
    // current value fit without dropping.
    Latest_slots<Posting, 5> postings;
    Latest_slots<Snapshot, 4> snapshots;

    Proxy_source_receivers receivers;
    zk::Once_per_text told; // message thread
};
