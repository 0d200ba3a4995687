#include "orvn_osc/OSCReceiver.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "orvn_osc/OSCLogger.h"
#include "orvn_osc/Osc_pattern.h"

namespace orvn
{
namespace
{
    constexpr int max_datagram_size = 65535;
    constexpr int read_wait_ms = 100;
    constexpr int stop_wait_ms = 10000;
    // Datagrams taken from the socket in one call: a burst of positions (a datagram per
    // source and move) costs a call per slot-full, not a call per datagram.
    constexpr unsigned int datagrams_per_read = 16;

    // An address and port as text, made again only when they change: a stream of datagrams
    // from one controller builds its address once.
    class Address_text
    {
    public:
        void update (const sockaddr_in& from)
        {
            if (known && from.sin_addr.s_addr == last.sin_addr.s_addr && from.sin_port == last.sin_port)
                return;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop (AF_INET, &from.sin_addr, text, sizeof (text));
            ip = juce::String (text);
            port = ntohs (from.sin_port);
            last = from;
            known = true;
        }

        juce::String ip;
        int port = 0;

    private:
        sockaddr_in last{};
        bool known = false;
    };

    // Room for the local address a datagram reached, where the socket reports it.
    union Arrival_control
    {
        cmsghdr align;
        char bytes[CMSG_SPACE (sizeof (in_pktinfo))];
    };

    // The local address that the control data of a datagram names; any (0.0.0.0) when the
    // socket does not report it.
    sockaddr_in arrival_address (const msghdr& header)
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        for (auto* part = CMSG_FIRSTHDR (&header); part != nullptr;
             part = CMSG_NXTHDR (const_cast<msghdr*> (&header), part))
            if (part->cmsg_level == IPPROTO_IP && part->cmsg_type == IP_PKTINFO)
            {
                in_pktinfo info{};
                std::memcpy (&info, CMSG_DATA (part), sizeof (info));
                // The address a reply leaves from: the destination for unicast, a local one
                // of the interface for a broadcast.
                local.sin_addr = info.ipi_spec_dst;
            }
        return local;
    }
} // namespace

// Reads one socket; only reads and decodes, every message-loop delivery is queued. It waits
// for the socket, then takes every datagram that has arrived, several per call, before it
// waits again.
class OSCReceiver::Reader_thread : public juce::Thread
{
public:
    Reader_thread (OSCReceiver& owner, juce::DatagramSocket& socket)
        : juce::Thread ("JUCE OSC server"), owner (owner), socket (socket)
    {
    }

    void run() override
    {
        std::vector<char> buffers (std::size_t (datagrams_per_read) * max_datagram_size);
        std::array<iovec, datagrams_per_read> parts{};
        std::array<sockaddr_in, datagrams_per_read> senders{};
        std::array<mmsghdr, datagrams_per_read> headers{};
        std::array<Arrival_control, datagrams_per_read> controls{};
        Address_text sender;
        Address_text local;
        Packet_origin origin;
        Osc_packet_decoder decoder;
        while (!threadShouldExit())
        {
            const int handle = socket.getRawSocketHandle();
            if (handle < 0)
                return; // closed
            pollfd wanted{handle, POLLIN, 0};
            const int ready = ::poll (&wanted, 1, read_wait_ms);
            if (ready < 0 && errno != EINTR)
                return;
            if (ready <= 0)
                continue;
            if ((wanted.revents & POLLNVAL) != 0)
                return;

            for (bool more = true; more && !threadShouldExit();)
            {
                for (std::size_t i = 0; i < datagrams_per_read; ++i)
                {
                    parts[i] = {buffers.data() + i * max_datagram_size, max_datagram_size};
                    headers[i] = {};
                    headers[i].msg_hdr.msg_iov = &parts[i];
                    headers[i].msg_hdr.msg_iovlen = 1;
                    headers[i].msg_hdr.msg_name = &senders[i];
                    headers[i].msg_hdr.msg_namelen = sizeof (sockaddr_in);
                    headers[i].msg_hdr.msg_control = controls[i].bytes;
                    headers[i].msg_hdr.msg_controllen = sizeof (controls[i].bytes);
                }
                // A failure (nothing left, or an error the next wait reports) ends the turn.
                const int count = ::recvmmsg (handle, headers.data(), datagrams_per_read, MSG_DONTWAIT, nullptr);
                more = count == int (datagrams_per_read);
                for (int i = 0; i < count && !threadShouldExit(); ++i)
                {
                    const auto& received = headers[std::size_t (i)];
                    // Too short to be OSC; one cut to fit its slot is not whole.
                    if (received.msg_len < 4 || (received.msg_hdr.msg_flags & MSG_TRUNC) != 0)
                        continue;
                    sender.update (senders[std::size_t (i)]);
                    const auto arrival = arrival_address (received.msg_hdr);
                    local.update (arrival);
                    origin.senderIP = sender.ip;
                    origin.senderPort = sender.port;
                    origin.localIP = arrival.sin_addr.s_addr != INADDR_ANY ? local.ip : juce::String();
                    owner.handlePacket (decoder,
                                        static_cast<const char*> (parts[std::size_t (i)].iov_base),
                                        int (received.msg_len),
                                        origin);
                }
            }
        }
    }

private:
    OSCReceiver& owner;
    juce::DatagramSocket& socket;
};

OSCReceiver::OSCReceiver() = default;

OSCReceiver::~OSCReceiver()
{
    disconnect();
    cancelPendingUpdate();
}

bool OSCReceiver::connectToSocket (juce::DatagramSocket& socket)
{
    disconnect();
    thread = std::make_unique<Reader_thread> (*this, socket);
    thread->startThread();
    return true;
}

bool OSCReceiver::disconnect()
{
    if (thread != nullptr)
    {
        thread->stopThread (stop_wait_ms);
        thread.reset();
    }
    // What was read before is dropped too: after a disconnect nothing more arrives.
    {
        const juce::ScopedLock guard (pending_lock);
        pending.clear();
    }
    ++disconnects;
    return true;
}

void OSCReceiver::addListener (Listener<MessageLoopCallback>* listener)
{
    if (listener == nullptr)
        return;
    message_loop_listeners.add (listener);
    updateMessageThreadListenerCount();
}

void OSCReceiver::addListener (Listener<RealtimeCallback>* listener)
{
    if (listener != nullptr)
        realtime_listeners.add (listener);
}

void OSCReceiver::addListener (ListenerWithOSCAddress<MessageLoopCallback>* listener, juce::OSCAddress address)
{
    if (listener == nullptr)
        return;
    Address_listener added{address.toString().toStdString(), listener};
    if (isListening (added))
        return;
    auto next = *address_listeners;
    next.push_back (std::move (added));
    setAddressListeners (std::move (next));
}

void OSCReceiver::removeListener (Listener<MessageLoopCallback>* listener)
{
    message_loop_listeners.remove (listener);
    updateMessageThreadListenerCount();
}

void OSCReceiver::removeListener (Listener<RealtimeCallback>* listener)
{
    realtime_listeners.remove (listener);
}

void OSCReceiver::removeListener (ListenerWithOSCAddress<MessageLoopCallback>* listener)
{
    auto next = *address_listeners;
    std::erase_if (next, [listener] (const Address_listener& entry) { return entry.listener == listener; });
    setAddressListeners (std::move (next));
}

void OSCReceiver::setAddressListeners (Address_listeners listeners)
{
    longest_address = 0;
    for (const auto& entry : listeners)
        longest_address = std::max (longest_address, entry.address.size());
    address_listeners = std::make_shared<const Address_listeners> (std::move (listeners));
    updateMessageThreadListenerCount();
}

bool OSCReceiver::isListening (const Address_listener& entry) const
{
    const auto& current = *address_listeners;
    return std::any_of (current.begin(),
                        current.end(),
                        [&] (const Address_listener& other)
                        { return other.listener == entry.listener && other.address == entry.address; });
}

void OSCReceiver::registerFormatErrorHandler (FormatErrorHandler handler)
{
    const juce::ScopedLock guard (format_error_lock);
    format_error_handler = std::move (handler);
}

void OSCReceiver::setDropLogger (OSCLogger* logger)
{
    drop_logger = logger;
}

void OSCReceiver::updateMessageThreadListenerCount()
{
    message_thread_listener_count = message_loop_listeners.size() + static_cast<int> (address_listeners->size());
}

void OSCReceiver::handlePacket (Osc_packet_decoder& decoder, const char* data, int size, const Packet_origin& origin)
{
    auto packet = decodeOrReport (decoder, data, size);
    if (!packet.has_value())
        return;

    realtime_listeners.call (
        [&] (Listener<RealtimeCallback>& listener)
        {
            if (packet->message != nullptr)
                listener.oscMessageReceived (*packet->message, origin.senderIP, origin.senderPort);
            else
                listener.oscBundleReceived (*packet->bundle, origin.senderIP, origin.senderPort);
        });

    if (message_thread_listener_count.load() > 0)
        enqueue ({std::move (*packet), origin});
}

std::optional<Osc_packet> OSCReceiver::decodeOrReport (Osc_packet_decoder& decoder, const char* data, int size)
{
    auto packet = decoder.decode (data, size);
    if (!packet.has_value())
    {
        const juce::ScopedLock guard (format_error_lock);
        if (format_error_handler)
            format_error_handler (data, size);
    }
    return packet;
}

void OSCReceiver::deliverNow (const char* data, int size, const juce::String& senderIP, int senderPort)
{
    Osc_packet_decoder decoder;
    auto packet = decodeOrReport (decoder, data, size);
    if (!packet.has_value())
        return;
    deliver ({std::move (*packet), {senderIP, senderPort, {}}});
}

void OSCReceiver::enqueue (Pending packet)
{
    bool dropped = false;
    {
        const juce::ScopedLock guard (pending_lock);
        if (pending.size() < max_pending_callbacks)
            pending.push_back (std::move (packet));
        else
            dropped = true;
    }
    if (dropped)
    {
        ++dropped_total;
        ++dropped_since_report;
    }
    else
    {
        triggerAsyncUpdate();
    }
    if (dropped_since_report > 0)
        reportDrops();
}

// One line a second at most while packets are being dropped.
void OSCReceiver::reportDrops()
{
    if (!drop_report_limit.allow (zk::Log_throttle::clock::now()))
        return;
    const auto line = "OSC receiver: dropped " + juce::String (dropped_since_report) +
                      " packets because the message thread is behind (" + juce::String (dropped_total.load()) +
                      " in all)";
    if (auto* logger = drop_logger.load())
        logger->log (line);
    else
        juce::Logger::writeToLog (line);
    dropped_since_report = 0;
}

// Takes a slice of the queue at a time, so that timers and other messages get their
// turn while a flood is worked off.
void OSCReceiver::handleAsyncUpdate()
{
    std::deque<Pending> ready;
    bool more = false;
    {
        const juce::ScopedLock guard (pending_lock);
        for (size_t i = 0; i < max_callbacks_per_turn && !pending.empty(); ++i)
        {
            ready.push_back (std::move (pending.front()));
            pending.pop_front();
        }
        more = !pending.empty();
    }
    if (more)
        triggerAsyncUpdate();
    const auto epoch = disconnects;
    for (const auto& packet : ready)
        if (disconnects == epoch)
            deliver (packet);
}

// g++ 12 takes the listener list's iterator, which unlinks itself on leaving, for a
// dangling pointer once the call below is inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void OSCReceiver::deliver (const Pending& pending)
{
    const auto* message = pending.packet.message.get();
    const auto& origin = pending.origin;
    message_loop_listeners.call (
        [&] (Listener<MessageLoopCallback>& listener)
        {
            if (message != nullptr)
                listener.oscMessageReceived (*message, origin.senderIP, origin.senderPort);
            else
                listener.oscBundleReceived (*pending.packet.bundle, origin.senderIP, origin.senderPort);
        });

    if (message == nullptr)
        return;
    // The list as it is now, kept whole however listeners register or unregister meanwhile;
    // one removed meanwhile is skipped.
    const auto registered = address_listeners;
    const auto pattern_text = message->getAddressPattern().toString();
    const Osc_pattern pattern ({pattern_text.toRawUTF8(), pattern_text.getNumBytesAsUTF8()});
    // Refused at once: it could match none of the addresses listened to.
    if (pattern.matches_nothing() || pattern.shortest_match() > longest_address)
        return;
    for (const auto& entry : *registered)
    {
        if (!pattern.matches (entry.address))
            continue;
        if (registered == address_listeners || isListening (entry))
            entry.listener->oscMessageReceived (*message, origin);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
} // namespace orvn
