#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include "orvn_osc/OSCPacketDecoder.h"
#include "zk_utils/Log_throttle.h"

class OSCLogger;

namespace orvn
{
// Receives OSC from a UDP socket on its own thread, like JUCE's receiver, and also tells
// every listener the IPv4 address and port the packet came from, and the listeners of an
// address which local address it reached, so that a reply can go back to its sender from
// the address the sender asked.
class OSCReceiver : private juce::AsyncUpdater
{
public:
    struct MessageLoopCallback
    {
    };
    struct RealtimeCallback
    {
    };

    // MessageLoopCallback: called on the message thread; RealtimeCallback: on the
    // receiver thread. The receiver calls only the forms with the sender; by default
    // they call the forms without.
    template <typename CallbackType> class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void oscMessageReceived (const juce::OSCMessage& message) = 0;
        virtual void oscMessageReceived (const juce::OSCMessage& message, const juce::String&, int)
        {
            oscMessageReceived (message);
        }
        virtual void oscBundleReceived (const juce::OSCBundle&) {}
        virtual void oscBundleReceived (const juce::OSCBundle& bundle, const juce::String&, int)
        {
            oscBundleReceived (bundle);
        }
    };

    // Who sent a packet, and which of this host's addresses it reached: empty unless the
    // socket reports it (see report_arrival_address), and for packets handed over by hand.
    struct Packet_origin
    {
        juce::String senderIP;
        int senderPort = 0;
        juce::String localIP;
    };

    // Registered with one address; gets only messages (never bundles) that match it. The
    // receiver calls the form with the origin; by default it calls the form with the sender,
    // which calls the form without.
    template <typename CallbackType> class ListenerWithOSCAddress
    {
    public:
        virtual ~ListenerWithOSCAddress() = default;
        virtual void oscMessageReceived (const juce::OSCMessage&) {}
        virtual void oscMessageReceived (const juce::OSCMessage& message, const juce::String&, int)
        {
            oscMessageReceived (message);
        }
        virtual void oscMessageReceived (const juce::OSCMessage& message, const Packet_origin& origin)
        {
            oscMessageReceived (message, origin.senderIP, origin.senderPort);
        }
    };

    using FormatErrorHandler = std::function<void (const char* data, int dataSize)>;

    // Packets waiting for the message thread; more are dropped (and counted) until it
    // catches up, so a flood cannot grow memory or delay without end.
    static constexpr size_t max_pending_callbacks = 10000;
    // Packets handled per turn of the message loop.
    static constexpr size_t max_callbacks_per_turn = 64;

    OSCReceiver();
    ~OSCReceiver() override;

    // Stops a running receiver thread (waiting up to 10 s), then reads `socket` on a new
    // one. The socket stays the caller's: it is never closed here, and it may be sent
    // through at the same time.
    bool connectToSocket (juce::DatagramSocket& socket);

    // Stops the receiver thread; the socket stays open. Packets read but not yet
    // delivered are dropped.
    bool disconnect();

    void addListener (Listener<MessageLoopCallback>* listener);
    void addListener (Listener<RealtimeCallback>* listener);
    void addListener (ListenerWithOSCAddress<MessageLoopCallback>* listener, juce::OSCAddress address);
    void removeListener (Listener<MessageLoopCallback>* listener);
    void removeListener (Listener<RealtimeCallback>* listener);
    void removeListener (ListenerWithOSCAddress<MessageLoopCallback>* listener);

    // Handles one datagram at once on the calling thread, as if it had arrived: the
    // message thread's listeners are called before this returns. For tests and fuzzing.
    void deliverNow (const char* data, int size, const juce::String& senderIP, int senderPort);

    // Called on the receiver thread with the bytes of a packet that does not decode.
    void registerFormatErrorHandler (FormatErrorHandler handler);

    // Where the line about dropped packets goes; the standard log when none is given.
    void setDropLogger (OSCLogger* logger);

    uint64_t getNumDroppedPackets() const { return dropped_total.load(); }

private:
    struct Pending
    {
        Osc_packet packet;
        Packet_origin origin;
    };

    struct Address_listener
    {
        std::string address; // as UTF-8, matched against every message's pattern
        ListenerWithOSCAddress<MessageLoopCallback>* listener;
    };
    using Address_listeners = std::vector<Address_listener>;

    class Reader_thread;

    void handlePacket (Osc_packet_decoder& decoder, const char* data, int size, const Packet_origin& origin);
    // The packet decoded; none, with the format error handler told, for a malformed one.
    std::optional<Osc_packet> decodeOrReport (Osc_packet_decoder& decoder, const char* data, int size);
    void enqueue (Pending pending);
    void reportDrops();
    void handleAsyncUpdate() override;
    void deliver (const Pending& pending);
    void updateMessageThreadListenerCount();
    void setAddressListeners (Address_listeners listeners);
    bool isListening (const Address_listener& entry) const;

    std::unique_ptr<Reader_thread> thread;

    juce::ListenerList<Listener<MessageLoopCallback>> message_loop_listeners;
    juce::ListenerList<Listener<RealtimeCallback>, juce::Array<Listener<RealtimeCallback>*, juce::CriticalSection>>
        realtime_listeners;
    // Replaced whole when a listener comes or goes, never changed in place: a delivery keeps
    // the list it started with without copying it, so that listeners may register and
    // unregister while they are called. Message thread.
    std::shared_ptr<const Address_listeners> address_listeners = std::make_shared<const Address_listeners>();
    std::size_t longest_address = 0; // bytes of the longest address listened to
    std::atomic<int> message_thread_listener_count{0};

    juce::CriticalSection format_error_lock;
    FormatErrorHandler format_error_handler;

    juce::CriticalSection pending_lock;
    std::deque<Pending> pending;
    std::atomic<uint64_t> dropped_total{0};
    uint64_t dropped_since_report = 0;  // receiver thread only
    zk::Log_throttle drop_report_limit; // receiver thread only
    std::atomic<OSCLogger*> drop_logger{nullptr};
    uint64_t disconnects = 0; // message thread only

    JUCE_DECLARE_NON_COPYABLE (OSCReceiver)
};
} // namespace orvn
