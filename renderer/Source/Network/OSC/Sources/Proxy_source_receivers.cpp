/*
 * Turns incoming source messages into changes of the proxies' desired states, which the
 * collection's pump() later acts on and publishes. Handlers that write to a proxy check the
 * arguments first, then hold the collection's lock across both lookup and write. Ids count from 1
 * through the whole list, the user's proxies first and the player's after them. Position messages
 * differ: they carry many sources at once, and ids without a claimed proxy are passed to the
 * renderer as drags.
 */
#include "Network/OSC/Sources/Proxy_source_receivers.h"

#include <cmath>
#include <utility>

#include "Network/OSC/Sources/OSC2ORVNProxySourceCollection.h"
#include "orvn_osc/Osc_address_table.h"
#include "orvn_osc/checkOSCType.h"

namespace
{
using Source = zk::orvane::model::Source;

// The proxy answering to a 1-based id, or null (logged). Under the collection's lock.
OSC2ORVNProxySource* proxy_of (OSC2ORVNProxySourceCollection& collection, OSCLogger& logger, int id)
{
    // With three proxies, id 3 gives index 2 and id 4 is logged. Id 0 must be refused here, as it
    // would pass the size test and index before the start. The pointer holds only while the lock
    // does, since a resize may destroy the proxy.
    if (id >= 1 && std::size_t (id) <= collection.sources.size())
        return collection.sources[std::size_t (id - 1)].get();
    logger.log ("Invalid source id " + std::to_string (id));
    return nullptr;
}

// Lets a position with one NaN or infinite coordinate keep its other two, where the gain-like and
// colour handlers drop the whole message.
double finite_or_zero (float value)
{
    return std::isfinite (value) ? double (value) : 0.0;
}
} // namespace

void CountReceiver::oscMessageReceived (const juce::OSCMessage& message)
{
    // A negative count is refused before the cast: -1 as a size_t would be huge and end up clamped
    // to max_sources proxies. The size test comes first so that message[0] exists when it is read.
    if (message.size() != 1 || !message[0].isInt32() || message[0].getInt32() < 0)
    {
        logger.log ("invalid osc message size, /count must be i");
        return;
    }
    collection.setSourceCount (std::size_t (message[0].getInt32()));
}

void NameReceiver::oscMessageReceived (const juce::OSCMessage& message)
{
    if (message.size() != 2)
        return logger.log ("invalid osc message size, /name must be is");
    if (!message[0].isInt32())
        return logger.log ("invalid osc message: argument 0 of /name must be int32");
    if (!message[1].isString())
        return logger.log ("invalid osc message: argument 1 of /name must be string");

    // Taken before the lookup, so that the proxy can't be removed between finding it and writing
    // to it.
    const juce::ScopedLock guard (collection.lock);
    if (auto* proxy = proxy_of (collection, logger, message[0].getInt32()))
        proxy->desired.name = message[1].getString().toStdString();
}

// One class serves several addresses: `field` is a pointer to the member of the desired state to
// set, and `name` gives the address in the log texts.
void Float_field_receiver::oscMessageReceived (const juce::OSCMessage& message)
{
    if (message.size() != 2)
        return logger.log ("invalid osc message size, " + name + " must be if");
    if (!message[0].isInt32())
        return logger.log ("invalid osc message: argument 0 of " + name + " must be int32");
    if (!message[1].isFloat32())
        return logger.log ("invalid osc message: argument 1 of " + name + " must be float32");
    const float value = message[1].getFloat32();
    if (!checkFiniteArguments (message, logger))
        return;

    const juce::ScopedLock guard (collection.lock);
    if (auto* proxy = proxy_of (collection, logger, message[0].getInt32()))
        proxy->desired.*field = double (value);
}

void ColourReceiver::oscMessageReceived (const juce::OSCMessage& message)
{
    if (message.size() != 4)
        return logger.log ("invalid osc message size, /colour must be ifff");
    if (!message[0].isInt32())
        return logger.log ("invalid osc message: argument 0 of /colour must be int32");
    // All three components are checked before one is written, so a bad blue can't leave a new red
    // and green behind.
    for (int i = 1; i < 4; ++i)
        if (!message[i].isFloat32())
            return logger.log ("invalid osc message: argument " + std::to_string (i) + " of /colour must be float32");
    const float red = message[1].getFloat32();
    const float green = message[2].getFloat32();
    const float blue = message[3].getFloat32();
    if (!checkFiniteArguments (message, logger))
        return;

    const juce::ScopedLock guard (collection.lock);
    if (auto* proxy = proxy_of (collection, logger, message[0].getInt32()))
    {
        proxy->desired.colour.red = double (red);
        proxy->desired.colour.green = double (green);
        proxy->desired.colour.blue = double (blue);
    }
}

PositionReceiver::PositionReceiver (OSC2ORVNProxySourceCollection& c, OSCLogger& l, Proxy_source_host& r)
    : Proxy_source_receiver (c, l), renderer (r)
{
    // Each channel gets at most one move, so this capacity is enough for every message and
    // push_back never reallocates. An entry of -1 means the channel has no move yet; otherwise it
    // is an index into `moves`.
    moves.reserve (move_of_channel.size());
    move_of_channel.fill (-1);
}

void PositionReceiver::oscMessageReceived (const juce::OSCMessage& message)
{
    if (message.size() % 4 != 0)
        return logger.log ("invalid osc message size, /position must be (ifff)*");

    // Resets only the entries the previous message used, which also clears up after one that ended
    // early at a bad group. It must run before `moves` is cleared, as `moves` is the record of
    // which entries are set.
    for (const auto& move : moves)
        move_of_channel[std::size_t (move.channel)] = -1;
    moves.clear();

    {
        // The block ends before drag_sources_to, so the renderer is not called with the
        // collection's lock held by this handler.
        const juce::ScopedLock guard (collection.lock);
        for (int group = 0; group < message.size() / 4; ++group)
        {
            const int at = group * 4;
            // A bad group ends the message: groups before it that reached proxies stay,
            // nothing is dragged.
            if (!checkOSCType (message, logger, at, 'i') || !checkOSCType (message, logger, at + 1, 'f') ||
                !checkOSCType (message, logger, at + 2, 'f') || !checkOSCType (message, logger, at + 3, 'f'))
                return;

            const int id = message[at].getInt32();
            // OSC has z up, the model y up.
            zk::orvane::model::Position position;
            // OSC (1, 2, 3) becomes model (1, 3, -2).
            position.x = finite_or_zero (message[at + 1].getFloat32());
            position.y = finite_or_zero (message[at + 3].getFloat32());
            position.z = -finite_or_zero (message[at + 2].getFloat32());

            // A proxy still waiting for its channel doesn't take the position: its id falls
            // through and is read as a channel number, so id 5 drags the live source on channel 4.
            if (id >= 1 && std::size_t (id) <= collection.sources.size() &&
                collection.sources[std::size_t (id - 1)]->channel_claimed)
            {
                collection.sources[std::size_t (id - 1)]->desired.position = position;
                continue;
            }
            // Only channels 0..255 can hold a source; a later group for a channel wins.
            // The id is checked before the subtraction: the lowest int has no id - 1.
            if (id < 1 || std::size_t (id) > move_of_channel.size())
                continue;
            const int channel = id - 1;
            auto& entry = move_of_channel[std::size_t (channel)];
            // Ids 7, 3, 7 in one message give two moves: channel 6 at index 0 and channel 2 at
            // index 1; the third group then overwrites the position at index 0.
            if (entry < 0)
            {
                entry = int (moves.size());
                moves.push_back ({channel, position});
            }
            else
                moves[std::size_t (entry)].position = position;
        }
    }

    if (!moves.empty())
        renderer.drag_sources_to (moves);
}

void Proxy_source_receivers::add_to (orvn::OSCReceiver& receiver)
{
    using enum orvn::Osc_handler;
    // The receiver is given plain pointers to members of this object, so they must be taken back
    // with remove_from before the object goes.
    const std::pair<orvn::Osc_handler, Proxy_source_receiver*> receivers[] = {
        {source_count, &count},
        {source_name, &name},
        {source_position, &position},
        {source_colour, &colour},
        {source_gain, &gain},
        {source_lfe, &lfe},
        {source_volume_attenuation, &volume_attenuation},
        {source_presence_attenuation, &presence_attenuation}};
    for (const auto& [handler, listener] : receivers)
        receiver.addListener (listener, orvn::address_of (handler));
}

// Must name each listener that add_to registers; one left out would remain registered after its
// destruction.
void Proxy_source_receivers::remove_from (orvn::OSCReceiver& receiver)
{
    receiver.removeListener (&count);
    receiver.removeListener (&name);
    receiver.removeListener (&position);
    receiver.removeListener (&colour);
    receiver.removeListener (&gain);
    receiver.removeListener (&lfe);
    receiver.removeListener (&volume_attenuation);
    receiver.removeListener (&presence_attenuation);
}
