#include "orvn_osc/OSCReceiver.h"

#include <algorithm>

#include "orvn_osc/OSCLogger.h"
#include "orvn_osc/OSCPacketDecoder.h"
#include "orvn_osc/Osc_pattern.h"

namespace orvn
{
namespace
{
    constexpr int max_datagram_size = 65535;
    constexpr int read_wait_ms = 100;
    constexpr int stop_wait_ms = 10000;
} // namespace

// Reads one socket; only reads and decodes, every message-loop delivery is queued.
class OSCReceiver::Reader_thread : public juce::Thread
{
public:
    Reader_thread (OSCReceiver& owner, juce::DatagramSocket& socket)
        : juce::Thread ("JUCE OSC server"), owner (owner), socket (socket)
    {
    }

    void run() override
    {
        juce::HeapBlock<char> buffer (max_datagram_size);
        while (!threadShouldExit())
        {
            const auto ready = socket.waitUntilReady (true, read_wait_ms);
            if (ready < 0)
                return; // closed or failed
            if (ready == 0)
                continue;
            juce::String senderIP;
            int senderPort = 0;
            const auto size = socket.read (buffer, max_datagram_size, false, senderIP, senderPort);
            if (size < 4)
                continue; // a failed read, or too short to be OSC
            owner.handlePacket (buffer, size, senderIP, senderPort);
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
    const auto entry = std::make_pair (address, listener);
    if (std::find (address_listeners.begin(), address_listeners.end(), entry) == address_listeners.end())
        address_listeners.push_back (entry);
    updateMessageThreadListenerCount();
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
    std::erase_if (address_listeners, [listener] (const auto& entry) { return entry.second == listener; });
    updateMessageThreadListenerCount();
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
    message_thread_listener_count = message_loop_listeners.size() + static_cast<int> (address_listeners.size());
}

void OSCReceiver::handlePacket (const char* data, int size, const juce::String& senderIP, int senderPort)
{
    auto element = decodeOrReport (data, size);
    if (!element.has_value())
        return;

    realtime_listeners.call (
        [&] (Listener<RealtimeCallback>& listener)
        {
            if (element->isMessage())
                listener.oscMessageReceived (element->getMessage(), senderIP, senderPort);
            else
                listener.oscBundleReceived (element->getBundle(), senderIP, senderPort);
        });

    if (message_thread_listener_count.load() > 0)
        enqueue ({std::move (*element), senderIP, senderPort});
}

std::optional<juce::OSCBundle::Element> OSCReceiver::decodeOrReport (const char* data, int size)
{
    auto element = decodeOSCPacket (data, size);
    if (!element.has_value())
    {
        const juce::ScopedLock guard (format_error_lock);
        if (format_error_handler)
            format_error_handler (data, size);
    }
    return element;
}

void OSCReceiver::deliverNow (const char* data, int size, const juce::String& senderIP, int senderPort)
{
    auto element = decodeOrReport (data, size);
    if (!element.has_value())
        return;
    deliver ({std::move (*element), senderIP, senderPort});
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

void OSCReceiver::deliver (const Pending& packet)
{
    const auto& element = packet.element;
    message_loop_listeners.call (
        [&] (Listener<MessageLoopCallback>& listener)
        {
            if (element.isMessage())
                listener.oscMessageReceived (element.getMessage(), packet.senderIP, packet.senderPort);
            else
                listener.oscBundleReceived (element.getBundle(), packet.senderIP, packet.senderPort);
        });

    if (!element.isMessage())
        return;
    const auto& message = element.getMessage();
    // A copy, so that listeners may register and unregister while they are called;
    // one removed meanwhile is skipped.
    const auto registered = address_listeners;
    const auto pattern_text = message.getAddressPattern().toString();
    const Osc_pattern pattern ({pattern_text.toRawUTF8(), pattern_text.getNumBytesAsUTF8()});
    std::size_t longest_address = 0;
    for (const auto& entry : registered)
        longest_address = std::max (longest_address, entry.first.toString().getNumBytesAsUTF8());
    // Refused at once: it could match none of the addresses listened to.
    if (pattern.matches_nothing() || pattern.shortest_match() > longest_address)
        return;
    for (const auto& entry : registered)
    {
        const auto address = entry.first.toString();
        if (!pattern.matches ({address.toRawUTF8(), address.getNumBytesAsUTF8()}))
            continue;
        if (std::find (address_listeners.begin(), address_listeners.end(), entry) != address_listeners.end())
            entry.second->oscMessageReceived (message, packet.senderIP, packet.senderPort);
    }
}
} // namespace orvn
