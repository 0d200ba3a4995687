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

// The OSC proxy sources and the listeners of the "/orvn/source/" addresses. The proxies
// have two owners: the user's come first (set by a count, over OSC or on the scene page, or
// by a scene preset), and the playing file's sources follow them while the player publishes
// them. Each owner changes only its own part: a count set while a file plays keeps the
// player's proxies, and the player's going leaves the user's as they are then.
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

    // Message thread. Counts above max_sources are clamped (and logged). A count above the
    // device's inputs is kept: the proxies beyond them wait, claim again when the inputs
    // change, and take their channels once a device has them.
    void setSourceCount (std::size_t n);
    // The user's part of the proxies, the count to keep; the player's are not counted.
    std::size_t user_source_count();

    // Any thread, the audio thread included: never allocate or block. The latest
    // posting wins; the next pump() applies it on the message thread.
    void post_source_count (std::size_t n) noexcept;
    void post_sources (const std::vector<Source>& sources, int first) noexcept;
    // The same for the player's part: its sources, on top of the user's proxies; then none.
    void post_player_sources (const std::vector<Source>& sources) noexcept;
    void post_player_release() noexcept;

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
    // A count, and states for the proxies from `first` on, waiting for the pump. The
    // player's postings give its whole part: `count` states (first is unused).
    struct Posting
    {
        bool player = false;
        std::size_t count = 0;
        std::size_t first = 0;
        std::size_t state_count = 0;
        std::array<Source, max_sources> states;
    };

    // The proxies' desired states as the last pump left them: the user's part, then the player's.
    struct Snapshot
    {
        std::size_t count = 0;
        std::size_t user_count = 0;
        std::array<Source, max_sources> states;
    };

    // Both parts' sizes as a posting leaves them, from what they were.
    static std::size_t user_part_after (const Posting& posting, std::size_t user_count) noexcept;
    static std::size_t
    player_part_after (const Posting& posting, std::size_t user_count, std::size_t player_count) noexcept;

    // Makes the user's part n proxies (clamped, and logged, at max_sources), keeping the player's.
    void resize (std::size_t n);
    void resize_parts (std::size_t user, std::size_t player);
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
    // How many of `sources` are the user's; the rest are the player's. Under `lock`.
    std::size_t user_count = 0;

    Proxy_source_receivers receivers;
};
