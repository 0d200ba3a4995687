/*
 * Splits the handling of incoming source messages into one listener per address, so that each
 * callback deals with a single kind of change. The listeners share one proxy collection and one
 * logger, held by reference. Those that carry a single float have a common handler and differ only
 * in the address text and the field given at construction. Positions also need the renderer's
 * host, because a position may concern a source no proxy has claimed. A struct at the end builds
 * the whole set from the same three references and adds it to, or removes it from, an OSC
 * receiver.
 */
#pragma once

#include <array>
#include <string>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_osc/juce_osc.h>

#include "Network/OSC/Sources/Proxy_source_host.h"
#include "orvn_osc/OSCLogger.h"
#include "orvn_osc/OSCReceiver.h"

class OSC2ORVNProxySourceCollection;

// The listeners of the "/orvn/source/" addresses. Message thread; none replies.
class Proxy_source_receiver : public orvn::OSCReceiver::ListenerWithOSCAddress<orvn::OSCReceiver::MessageLoopCallback>
{
public:
    // In each initialiser the outer name is the member and the one in parentheses the parameter,
    // so equal names are fine here.
    Proxy_source_receiver (OSC2ORVNProxySourceCollection& collection, OSCLogger& logger)
        : collection (collection), logger (logger)
    {
    }

protected:
    // Not owned: the collection and the logger must outlive every listener built on them.
    OSC2ORVNProxySourceCollection& collection;
    OSCLogger& logger;
};

class CountReceiver : public Proxy_source_receiver
{
public:
    using Proxy_source_receiver::Proxy_source_receiver;
    void oscMessageReceived (const juce::OSCMessage& message) override;
};

class NameReceiver : public Proxy_source_receiver
{
public:
    using Proxy_source_receiver::Proxy_source_receiver;
    void oscMessageReceived (const juce::OSCMessage& message) override;
};

class ColourReceiver : public Proxy_source_receiver
{
public:
    using Proxy_source_receiver::Proxy_source_receiver;
    void oscMessageReceived (const juce::OSCMessage& message) override;
};

// id and one float32 written into one field of the proxy's desired state.
class Float_field_receiver : public Proxy_source_receiver
{
public:
    // The pointer to member picks the field when the listener is built, so one handler serves any
    // field of type double; a field of another type does not compile.
    Float_field_receiver (OSC2ORVNProxySourceCollection& collection,
                          OSCLogger& logger,
                          const char* name,
                          double zk::orvane::model::Source::*field)
        : Proxy_source_receiver (collection, logger), name (name), field (field)
    {
    }
    void oscMessageReceived (const juce::OSCMessage& message) override;

private:
    std::string name; // "/gain", as the log lines spell the address
    // Holds no address of a particular source: it is applied to a Source object when a value is to
    // be written. The field is a double but the message brings a float32, so 0.1 arrives as about
    // 0.1000000015.
    double zk::orvane::model::Source::*field;
};

class GainReceiver : public Float_field_receiver
{
public:
    GainReceiver (OSC2ORVNProxySourceCollection& c, OSCLogger& l)
        : Float_field_receiver (c, l, "/gain", &zk::orvane::model::Source::gain)
    {
    }
};

class LFEReceiver : public Float_field_receiver
{
public:
    LFEReceiver (OSC2ORVNProxySourceCollection& c, OSCLogger& l)
        : Float_field_receiver (c, l, "/lfe", &zk::orvane::model::Source::lfe)
    {
    }
};

class VolumeAttenuationReceiver : public Float_field_receiver
{
public:
    VolumeAttenuationReceiver (OSC2ORVNProxySourceCollection& c, OSCLogger& l)
        : Float_field_receiver (c, l, "/volume_attenuation", &zk::orvane::model::Source::volume_attenuation)
    {
    }
};

class PresenceAttenuationReceiver : public Float_field_receiver
{
public:
    PresenceAttenuationReceiver (OSC2ORVNProxySourceCollection& c, OSCLogger& l)
        : Float_field_receiver (c, l, "/presence_attenuation", &zk::orvane::model::Source::presence_attenuation)
    {
    }
};

// Positions of any source: a claimed proxy's go into its desired state, the others move
// the renderer's source of that channel by a synthetic drag.
class PositionReceiver : public Proxy_source_receiver
{
public:
    PositionReceiver (OSC2ORVNProxySourceCollection& collection, OSCLogger& logger, Proxy_source_host& renderer);
    void oscMessageReceived (const juce::OSCMessage& message) override;

private:
    Proxy_source_host& renderer;
    // Reused from message to message: the moves, and per channel its entry in them.
    std::vector<Proxy_source_host::Channel_position> moves;
    // Indexed by channel, so only 0 to 255 may be looked up; a channel must be range-checked
    // first.
    std::array<int, 256> move_of_channel;
};

// The eight, in the order they are registered.
struct Proxy_source_receivers
{
    Proxy_source_receivers (OSC2ORVNProxySourceCollection& collection, OSCLogger& logger, Proxy_source_host& renderer)
        : count (collection, logger), name (collection, logger), position (collection, logger, renderer),
          colour (collection, logger), gain (collection, logger), lfe (collection, logger),
          volume_attenuation (collection, logger), presence_attenuation (collection, logger)
    {
    }

    void add_to (orvn::OSCReceiver& receiver);
    // The listeners are members of this struct, so take them off a receiver that outlives it
    // before it is destroyed.
    void remove_from (orvn::OSCReceiver& receiver);

    // Members are built in this order whatever the initialiser list says, so keep the two alike.
    CountReceiver count;
    NameReceiver name;
    PositionReceiver position;
    ColourReceiver colour;
    GainReceiver gain;
    LFEReceiver lfe;
    VolumeAttenuationReceiver volume_attenuation;
    PresenceAttenuationReceiver presence_attenuation;
};
