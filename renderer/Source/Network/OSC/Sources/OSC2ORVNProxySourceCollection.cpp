#include "Network/OSC/Sources/OSC2ORVNProxySourceCollection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <juce_graphics/juce_graphics.h>

#include "orvn_model/Source_copy.h"

namespace
{
using Source = zk::orvane::model::Source;

// Room for the longest name a source carries (127 bytes and the end), so that copying a
// source into a prepared one never allocates.
constexpr std::size_t name_capacity = 128;

std::size_t utf8_prefix_length (const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    auto length = limit;
    // Never cut inside a character: back up over continuation bytes.
    while (length > 0 && (static_cast<unsigned char> (text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

// Copies every field and its set flag into a prepared source without allocating.
void copy_source (Source& to, const Source& from) noexcept
{
    to.name.assign (from.name, 0, utf8_prefix_length (from.name, name_capacity - 1));
    zk::orvane::model::copy_all_but_name (from, to);
}

template <typename Slots> void prepare (Slots& slots)
{
    for (auto& slot : slots.all_slots())
        for (auto& state : slot.states)
            state.name.reserve (name_capacity);
}

// A new proxy's channel, its name "OSC k+1" and its place on a circle of 128 places
// around the listener. Allocates nothing when the name has room: copy_sources runs on
// the audio thread too.
void set_default_place (Source& state, std::size_t index) noexcept
{
    state.channel = int (index);
    char name[24];
    const int length = std::snprintf (name, sizeof (name), "OSC %zu", index + 1);
    state.name.assign (name, std::size_t (std::max (length, 0)));
    const double angle = 2.0 * juce::MathConstants<double>::pi * double (index) / 128.0;
    state.position.x = 0.75 * std::sin (angle);
    state.position.y = 0.0;
    state.position.z = 0.75 * std::cos (angle);
}

// A new proxy's state: its default place and a random hue.
Source default_state (std::size_t index)
{
    Source state;
    set_default_place (state, index);

    juce::Random random;
    random.setSeedRandomly();
    const auto colour = juce::Colour::fromHSV (random.nextFloat(), 0.5f, 0.5f, 1.0f);
    state.colour.red = colour.getRed() / 255.0;
    state.colour.green = colour.getGreen() / 255.0;
    state.colour.blue = colour.getBlue() / 255.0;
    return state;
}
} // namespace

OSC2ORVNProxySourceCollection::OSC2ORVNProxySourceCollection (Proxy_source_host& renderer_,
                                                              OSCLogger& logger_,
                                                              const std::string& host_,
                                                              orvn::OSCReceiver& receiver_)
    : renderer (renderer_), logger (logger_), host (host_), receiver (receiver_), receivers (*this, logger_, renderer_)
{
    prepare (postings);
    prepare (snapshots);
    sources.reserve (max_sources);
    publish_snapshot();

    // The logger outlives the receiver's thread, which calls this; the collection may not.
    receiver.registerFormatErrorHandler ([&log = logger] (const char*, int) { log.log ("OSC Format Error"); });
    receivers.add_to (receiver);
}

OSC2ORVNProxySourceCollection::~OSC2ORVNProxySourceCollection()
{
    receivers.remove_from (receiver);
    receiver.registerFormatErrorHandler (nullptr);
    const juce::ScopedLock guard (lock);
    // Last first: each closes its connection and frees its channel.
    while (!sources.empty())
        sources.pop_back();
}

void OSC2ORVNProxySourceCollection::setSourceCount (std::size_t n)
{
    const juce::ScopedLock guard (lock);
    resize (n);
    publish_snapshot();
}

std::size_t OSC2ORVNProxySourceCollection::user_source_count()
{
    const juce::ScopedLock guard (lock);
    return user_count;
}

void OSC2ORVNProxySourceCollection::resize (std::size_t n)
{
    // Each proxy is a connection and a thread of the link: a count from outside must not
    // make millions.
    if (n > max_sources)
    {
        logger.log ("source count clamped to 256");
        n = max_sources;
    }
    resize_parts (n, sources.size() - user_count);
}

void OSC2ORVNProxySourceCollection::resize_parts (std::size_t user, std::size_t player)
{
    user = std::min (user, max_sources);
    player = std::min (player, max_sources - user);
    const auto make = [this] (std::size_t index)
    {
        auto proxy = std::make_unique<OSC2ORVNProxySource> (
            logger,
            host,
            [&r = renderer] { return r.link_port(); },
            reconnect_log,
            renderer.proxy_links(),
            [&r = renderer] { return r.input_channel_count(); });
        proxy->desired = default_state (index);
        return proxy;
    };
    // Proxies move, never restart: each keeps its connection and its channel.
    while (sources.size() - user_count > player)
        sources.pop_back();
    if (user < user_count)
        sources.erase (sources.begin() + std::ptrdiff_t (user), sources.begin() + std::ptrdiff_t (user_count));
    for (auto index = user_count; index < user; ++index)
        sources.insert (sources.begin() + std::ptrdiff_t (index), make (index));
    user_count = user;
    while (sources.size() - user_count < player)
        sources.push_back (make (sources.size()));
}

std::size_t OSC2ORVNProxySourceCollection::user_part_after (const Posting& posting, std::size_t user) noexcept
{
    return posting.player ? user : std::min (posting.count, max_sources);
}

std::size_t
OSC2ORVNProxySourceCollection::player_part_after (const Posting& posting, std::size_t user, std::size_t player) noexcept
{
    return std::min (posting.player ? posting.state_count : player, max_sources - std::min (user, max_sources));
}

void OSC2ORVNProxySourceCollection::post_source_count (std::size_t n) noexcept
{
    const int slot = postings.begin_write();
    if (slot < 0)
        return;
    auto& posting = postings.slot (slot);
    posting.player = false;
    posting.count = n;
    posting.first = 0;
    posting.state_count = 0;
    postings.publish (slot);
}

void OSC2ORVNProxySourceCollection::post_player_sources (const std::vector<Source>& given) noexcept
{
    const int slot = postings.begin_write();
    if (slot < 0)
        return;
    auto& posting = postings.slot (slot);
    posting.player = true;
    posting.first = 0;
    posting.state_count = std::min (given.size(), max_sources);
    posting.count = posting.state_count;
    for (std::size_t i = 0; i < posting.state_count; ++i)
    {
        jassert (given[i].channel >= 0);
        copy_source (posting.states[i], given[i]);
    }
    postings.publish (slot);
}

void OSC2ORVNProxySourceCollection::post_player_release() noexcept
{
    const int slot = postings.begin_write();
    if (slot < 0)
        return;
    auto& posting = postings.slot (slot);
    posting.player = true;
    posting.count = 0;
    posting.first = 0;
    posting.state_count = 0;
    postings.publish (slot);
}

void OSC2ORVNProxySourceCollection::post_sources (const std::vector<Source>& given, int first) noexcept
{
    if (first < 0)
    {
        jassertfalse;
        return;
    }
    const int slot = postings.begin_write();
    if (slot < 0)
        return;
    auto& posting = postings.slot (slot);
    posting.player = false;
    posting.first = std::size_t (first);
    posting.count = posting.first + given.size();
    // States past the last proxy there can be have nowhere to go.
    posting.state_count = posting.first < max_sources ? std::min (given.size(), max_sources - posting.first) : 0;
    for (std::size_t i = 0; i < posting.state_count; ++i)
    {
        // Each given source carries the channel its proxy claims.
        jassert (given[i].channel >= 0);
        copy_source (posting.states[i], given[i]);
    }
    postings.publish (slot);
}

void OSC2ORVNProxySourceCollection::copy_sources (std::vector<Source>& out) const noexcept
{
    // The posting first: the pump publishes a snapshot holding it before withdrawing it,
    // so one of the two always carries it.
    const auto posting_pin = postings.read();
    const auto snapshot_pin = snapshots.read();
    const Posting* posting = posting_pin.value();
    const Snapshot* snapshot = snapshot_pin.value();

    const std::size_t snapshot_user = snapshot != nullptr ? snapshot->user_count : 0;
    const std::size_t snapshot_player = snapshot != nullptr ? snapshot->count - snapshot_user : 0;
    std::size_t user = snapshot_user;
    std::size_t player = snapshot_player;
    if (posting != nullptr)
    {
        user = user_part_after (*posting, snapshot_user);
        player = player_part_after (*posting, user, snapshot_player);
    }
    out.resize (user + player);
    for (std::size_t i = 0; i < user + player; ++i)
    {
        // Where the state lies: in the posting, in the snapshot, or nowhere yet.
        const Source* given = nullptr;
        if (i < user)
        {
            if (posting != nullptr && !posting->player && i >= posting->first &&
                i - posting->first < posting->state_count)
                given = &posting->states[i - posting->first];
            else if (i < snapshot_user)
                given = &snapshot->states[i];
        }
        else if (posting != nullptr && posting->player)
            given = i - user < posting->state_count ? &posting->states[i - user] : nullptr;
        else if (i - user < snapshot_player)
            given = &snapshot->states[snapshot_user + i - user];

        if (given != nullptr)
            copy_source (out[i], *given);
        else
        {
            // A proxy the pump will make: its defaults, but for the colour it draws then.
            auto& state = out[i];
            copy_source (state, Source());
            set_default_place (state, i);
        }
    }
}

void OSC2ORVNProxySourceCollection::pump()
{
    const juce::ScopedLock guard (lock);
    apply_posting();
    for (auto& proxy : sources)
        proxy->update();
    reconnect_log->flush (Reconnect_log::clock::now());
    publish_snapshot();
}

void OSC2ORVNProxySourceCollection::apply_posting()
{
    const auto pin = postings.read();
    const Posting* posting = pin.value();
    if (posting == nullptr)
        return;
    if (!posting->player && posting->count > max_sources)
        logger.log ("source count clamped to 256");
    const auto user = user_part_after (*posting, user_count);
    resize_parts (user, player_part_after (*posting, user, sources.size() - user_count));
    const auto first = posting->player ? user_count : posting->first;
    for (std::size_t i = 0; i < posting->state_count && first + i < sources.size(); ++i)
        copy_source (sources[first + i]->desired, posting->states[i]);
    // Withdrawn only once a snapshot holds it; a newer posting stays for the next pass.
    if (publish_snapshot())
        postings.clear_if_current (pin.slot());
}

bool OSC2ORVNProxySourceCollection::publish_snapshot()
{
    const int slot = snapshots.begin_write();
    if (slot < 0)
        return false; // readers hold every other slot; the next pass publishes
    auto& snapshot = snapshots.slot (slot);
    snapshot.count = std::min (sources.size(), max_sources);
    snapshot.user_count = std::min (user_count, snapshot.count);
    for (std::size_t i = 0; i < snapshot.count; ++i)
        copy_source (snapshot.states[i], sources[i]->desired);
    snapshots.publish (slot);
    return true;
}
