/*
 * Runs the OSC receiver against real UDP sockets on the loop-back interface and checks who is
 * called, in what order and with what sender. The receiver reads on its own thread and queues
 * packets; those that came by socket reach message-loop listeners only while a test pumps the
 * message loop, and several tests use that gap to fill the queue first. Where absence has to be
 * shown, a test sends a later sentinel message or pumps a little longer. Listeners are locals of
 * the tests and are removed before they go out of scope, except where the receiver is destroyed
 * first.
 */
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <thread>

#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include "common/Loopback_socket.h"
#include "orvn_osc/CachingOSCLogger.h"
#include "orvn_osc/OSCReceiver.h"
#include "orvn_osc/Receive_buffer.h"
#include "osc/Osc_test_support.h"

namespace
{
using namespace orvn::testing;
using orvn::OSCReceiver;
using MessageLoop = OSCReceiver::MessageLoopCallback;

struct Received
{
    juce::String address;
    juce::String senderIP;
    int senderPort = 0;
    // juce::OSCMessage has no default constructor, so a bare slash serves as the address until a
    // real message is given.
    juce::OSCMessage message{"/"};
};

// Records what arrives through the forms with the sender.
class Recording_listener : public OSCReceiver::Listener<MessageLoop>
{
public:
    explicit Recording_listener (std::vector<std::string>* order = nullptr, std::string name = {})
        : order (order), name (std::move (name))
    {
    }

    // The form with the sender is overridden too, so a receiver that called both forms would raise
    // this count above the 0 that the test expects.
    void oscMessageReceived (const juce::OSCMessage&) override { ++one_argument_calls; }

    void oscMessageReceived (const juce::OSCMessage& message, const juce::String& ip, int port) override
    {
        // Stores a copy, so that a test can read the message after the callback has returned.
        messages.push_back ({message.getAddressPattern().toString(), ip, port, message});
        if (order != nullptr)
            order->push_back (name);
    }

    void oscBundleReceived (const juce::OSCBundle& bundle, const juce::String&, int) override
    {
        bundles.push_back (bundle);
    }

    std::vector<Received> messages;
    std::vector<juce::OSCBundle> bundles;
    int one_argument_calls = 0;

private:
    // Not owned, and null when the order of calls is of no interest. Several listeners can share
    // one vector, which then shows their order relative to each other.
    std::vector<std::string>* order;
    std::string name;
};

// Overrides only the form without the sender, so it is reached through the default.
class Plain_listener : public OSCReceiver::Listener<MessageLoop>
{
public:
    void oscMessageReceived (const juce::OSCMessage& message) override { received.push_back (message); }
    std::vector<juce::OSCMessage> received;
};

// Appends its name to a vector shared with other listeners, so that one sequence shows the calls
// across both kinds of listener. The vector is held by reference and must outlive this object.
class Address_listener : public OSCReceiver::ListenerWithOSCAddress<MessageLoop>
{
public:
    Address_listener (std::vector<std::string>& order, std::string name) : order (order), name (std::move (name)) {}
    void oscMessageReceived (const juce::OSCMessage&) override { order.push_back (name); }

private:
    std::vector<std::string>& order;
    std::string name;
};

// A receiver on a loop-back socket and a sender socket with a known port of its own.
class OSCReceiver_fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (orvn_test::bind_loopback (socket));
        ASSERT_TRUE (orvn_test::bind_loopback (peer));
        receiver = std::make_unique<OSCReceiver>();
        // Set before the socket is connected, so that a bad packet cannot be read while no handler
        // is registered.
        receiver->registerFormatErrorHandler (
            [this] (const char* data, int size)
            {
                // The handler can run on the reader's thread while a test asks for the count,
                // hence the lock here and in format_error_count.
                const juce::ScopedLock guard (errors_lock);
                format_errors.emplace_back (data, static_cast<size_t> (size));
            });
        receiver->connectToSocket (socket);
    }

    void send (const std::string& bytes)
    {
        // A failed ASSERT leaves only this function; the calling test goes on with its next line.
        ASSERT_EQ (peer.write ("127.0.0.1", socket.getBoundPort(), bytes.data(), (int)bytes.size()), (int)bytes.size());
    }

    void send (const Packet& packet) { send (packet.bytes); }

    size_t format_error_count()
    {
        const juce::ScopedLock guard (errors_lock);
        return format_errors.size();
    }

    juce::DatagramSocket socket;
    juce::DatagramSocket peer;
    std::unique_ptr<OSCReceiver> receiver;
    juce::CriticalSection errors_lock;
    std::vector<std::string> format_errors;
};

TEST_F (OSCReceiver_fixture, a_message_reaches_listeners_with_the_senders_address_and_port)
{
    Recording_listener with_sender;
    Plain_listener plain;
    receiver->addListener (&with_sender);
    receiver->addListener (&plain);

    send (message_packet ("/orvn/ping", "i").int32 (42));
    ASSERT_TRUE (pump_until ([&] { return with_sender.messages.size() == 1 && plain.received.size() == 1; }));

    EXPECT_EQ (with_sender.messages[0].address, "/orvn/ping");
    EXPECT_EQ (with_sender.messages[0].senderIP, "127.0.0.1");
    EXPECT_EQ (with_sender.messages[0].senderPort, peer.getBoundPort());
    EXPECT_EQ (with_sender.one_argument_calls, 0);
    EXPECT_EQ (plain.received[0][0].getInt32(), 42);
    receiver->removeListener (&plain);
    receiver->removeListener (&with_sender);
}

TEST_F (OSCReceiver_fixture, short_datagrams_are_ignored_and_undecodable_ones_go_to_the_format_handler)
{
    Recording_listener listener;
    receiver->addListener (&listener);

    // Three bytes are less than the four-byte unit of OSC, so this one is dropped without a
    // report. The next two are long enough to be tried and must reach the format handler.
    send (std::string ("/ab", 3));
    send (std::string ("garbage!"));
    send (nested_bundles (17));
    // Sent last from the same socket: once it is delivered, the reader has already dealt with the
    // three before it, so the error count is final.
    send (message_packet ("/sentinel", ""));
    ASSERT_TRUE (pump_until ([&] { return listener.messages.size() == 1; }));

    ASSERT_EQ (format_error_count(), 2u);
    EXPECT_EQ (format_errors[0], "garbage!");
    EXPECT_EQ (format_errors[1], nested_bundles (17).bytes);
    EXPECT_EQ (listener.messages[0].address, "/sentinel");
    EXPECT_TRUE (listener.bundles.empty());
    receiver->removeListener (&listener);
}

TEST_F (OSCReceiver_fixture, a_bundle_reaches_only_the_bundle_callback_never_an_address_listener)
{
    Recording_listener listener;
    std::vector<std::string> address_calls;
    Address_listener by_address (address_calls, "by address");
    receiver->addListener (&listener);
    receiver->addListener (&by_address, juce::OSCAddress ("/orvn/preset"));

    // The message inside carries exactly the address that by_address listens to, so unpacking the
    // bundle for address listeners would leave an entry in address_calls.
    send (bundle_packet ({message_packet ("/orvn/preset", "s").text ("live")}));
    send (message_packet ("/sentinel", ""));
    ASSERT_TRUE (pump_until ([&] { return listener.messages.size() == 1; }));

    ASSERT_EQ (listener.bundles.size(), 1u);
    EXPECT_EQ (listener.bundles[0][0].getMessage()[0].getString(), "live");
    EXPECT_TRUE (address_calls.empty());
    receiver->removeListener (&listener);
    receiver->removeListener (&by_address);
}

TEST_F (OSCReceiver_fixture, message_loop_listeners_run_last_added_first_then_address_listeners_in_order)
{
    std::vector<std::string> order;
    Recording_listener first (&order, "first"), second (&order, "second");
    Address_listener b1 (order, "b1"), c (order, "c"), b2 (order, "b2"), other (order, "other");
    receiver->addListener (&first);
    receiver->addListener (&second);
    receiver->addListener (&b1, juce::OSCAddress ("/a/b"));
    receiver->addListener (&c, juce::OSCAddress ("/a/c"));
    receiver->addListener (&b2, juce::OSCAddress ("/a/b"));
    receiver->addListener (&other, juce::OSCAddress ("/z"));

    // The pattern matches /a/b and /a/c but not /z, so five of the six listeners are due.
    send (message_packet ("/a/*", ""));
    ASSERT_TRUE (pump_until ([&] { return order.size() >= 5; }));
    // The wait above ends at the fifth call; pumping on gives a wrong sixth one, such as a call to
    // other, time to show.
    pump_for (50);
    // General listeners run newest first, address listeners in the order they were added: c stays
    // between b1 and b2 although those two share an address.
    EXPECT_EQ (order, (std::vector<std::string>{"second", "first", "b1", "c", "b2"}));

    // Two loops, because the elements of a braced list must have one pointer type and the two
    // listener classes differ.
    for (auto* listener : {&first, &second})
        receiver->removeListener (listener);
    for (auto* listener : {&b1, &c, &b2, &other})
        receiver->removeListener (listener);
}

TEST_F (OSCReceiver_fixture, connecting_another_socket_leaves_the_first_open_and_reads_the_new_one)
{
    Recording_listener listener;
    receiver->addListener (&listener);
    juce::DatagramSocket second;
    ASSERT_TRUE (orvn_test::bind_loopback (second));
    // The receiver is still connected to the first socket here; no disconnect comes before the
    // switch.
    receiver->connectToSocket (second);

    const auto packet = message_packet ("/second", "").bytes;
    peer.write ("127.0.0.1", second.getBoundPort(), packet.data(), (int)packet.size());
    ASSERT_TRUE (pump_until ([&] { return listener.messages.size() == 1; }));
    EXPECT_EQ (listener.messages[0].address, "/second");

    // The first socket is still open and nobody else reads it now.
    send (message_packet ("/first", ""));
    // JUCE returns 1 when data is ready. A receiver that still read the first socket could take
    // this datagram, and the wait would then end after two seconds with 0.
    ASSERT_EQ (socket.waitUntilReady (true, 2000), 1);
    char buffer[64];
    EXPECT_EQ (socket.read (buffer, sizeof (buffer), false), (int)message_packet ("/first", "").bytes.size());
    pump_for (100);
    EXPECT_EQ (listener.messages.size(), 1u);
    receiver->removeListener (&listener);
}

TEST_F (OSCReceiver_fixture, a_receiver_destroyed_with_callbacks_pending_delivers_none)
{
    Recording_listener listener;
    receiver->addListener (&listener);
    for (int i = 0; i < 5; ++i)
        send (message_packet ("/pending", "i").int32 (i));
    // Without the message loop running the packets wait in the receiver's queue.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    // The pump that follows runs whatever was already posted to the message loop, and none of it
    // may reach the listener. There is no removeListener call because the receiver is gone.
    receiver.reset();
    pump_for (200);
    EXPECT_TRUE (listener.messages.empty());
}

// liblo's command-line sender, an OSC implementation of its own.
TEST_F (OSCReceiver_fixture, messages_from_an_independent_sender_arrive_as_sent)
{
    // The shell's lookup gives a non-zero status when the tool is absent, and the test is then
    // skipped rather than failed.
    if (std::system ("command -v oscsend > /dev/null") != 0)
        GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    Recording_listener listener;
    receiver->addListener (&listener);
    const auto port = juce::String (socket.getBoundPort());
    // Waits until oscsend exits and returns its status, 0 for success. The command goes through a
    // shell, which is why the text with a space is quoted below: it has to arrive as one argument.
    const auto run = [&] (const juce::String& arguments)
    { return std::system (("oscsend 127.0.0.1 " + port + " " + arguments).toRawUTF8()); };

    // Each message is delivered before the next is sent, so the index into messages follows the
    // order here: the fourth one, with the tags ifff, is m[3] and has four arguments.
    ASSERT_EQ (run ("/orvn/player/track i 7"), 0);
    ASSERT_TRUE (pump_until ([&] { return listener.messages.size() == 1; }));
    ASSERT_EQ (run ("/orvn/master/gain f 0.5"), 0);
    ASSERT_TRUE (pump_until ([&] { return listener.messages.size() == 2; }));
    ASSERT_EQ (run ("/orvn/preset s 'Big Hall'"), 0);
    ASSERT_TRUE (pump_until ([&] { return listener.messages.size() == 3; }));
    ASSERT_EQ (run ("/orvn/source/position ifff 3 1.5 -2 0.25"), 0);
    ASSERT_TRUE (pump_until ([&] { return listener.messages.size() == 4; }));
    // The tag d, a 64-bit float, is refused by the decoder, so this packet goes to the format
    // handler and the message count stays at four.
    ASSERT_EQ (run ("/orvn/x d 1.5"), 0);
    ASSERT_TRUE (pump_until ([&] { return format_error_count() == 1; }));

    const auto& m = listener.messages;
    EXPECT_EQ (m[0].address, "/orvn/player/track");
    EXPECT_EQ (m[0].message[0].getInt32(), 7);
    EXPECT_EQ (m[0].senderIP, "127.0.0.1");
    EXPECT_EQ (m[1].message[0].getFloat32(), 0.5f);
    EXPECT_EQ (m[2].message[0].getString(), "Big Hall");
    ASSERT_EQ (m[3].message.size(), 4);
    EXPECT_EQ (m[3].message[0].getInt32(), 3);
    EXPECT_EQ (m[3].message[1].getFloat32(), 1.5f);
    EXPECT_EQ (m[3].message[2].getFloat32(), -2.0f);
    EXPECT_EQ (m[3].message[3].getFloat32(), 0.25f);
    pump_for (50);
    EXPECT_EQ (m.size(), 4u);
    receiver->removeListener (&listener);
}

// The message thread is held while a flood arrives: the queue stops at its bound, keeps
// the order, and says that it dropped packets.
TEST_F (OSCReceiver_fixture, a_flood_while_the_message_thread_is_busy_is_capped_in_order_and_logged)
{
    CachingOSCLogger log;
    receiver->setDropLogger (&log);
    Recording_listener listener;
    receiver->addListener (&listener);

    const auto started = std::chrono::steady_clock::now();
    // This thread is the one that would deliver, and it does not pump here, so the queue can only
    // grow. 100000 packets in batches of 100 make 1000 pauses of a millisecond, so sending lasts
    // at least one second.
    for (int i = 0; i < 100000; ++i)
    {
        const auto packet = message_packet ("/flood", "i").int32 (i).bytes;
        peer.write ("127.0.0.1", socket.getBoundPort(), packet.data(), (int)packet.size());
        // Small batches fit the socket's buffer, so the kernel drops none while the
        // reader keeps up: the drops seen are the receiver's.
        if (i % 100 == 99)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // The reader empties the socket before the message thread is let go, so everything
    // that will be delivered is already queued (or dropped) by then.
    for (int unread = 1, spins = 0; unread != 0 && spins < 500; ++spins)
    {
        // FIONREAD gives 0 once no datagram is waiting. The variable starts at 1 to force a first
        // look, and 500 rounds of 10 ms limit the wait to about five seconds.
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        ::ioctl (socket.getRawSocketHandle(), FIONREAD, &unread);
    }
    // The cast drops the fraction. With the 2 added in the log check below, a flood of 1.9 seconds
    // counts as 1 and allows three lines.
    const auto flood_seconds =
        std::chrono::duration_cast<std::chrono::seconds> (std::chrono::steady_clock::now() - started).count();
    // Holds the message thread until two seconds after the start; if the flood took longer, this
    // returns at once.
    std::this_thread::sleep_until (started + std::chrono::seconds (2));
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    // Ends as soon as a full queue's worth has arrived. Fewer messages are no failure here, they
    // only use up the ten seconds. The pump after it would reveal deliveries beyond the bound.
    pump_until ([&] { return listener.messages.size() >= OSCReceiver::max_pending_callbacks; }, 10000);
    pump_for (200);
    ASSERT_FALSE (listener.messages.empty());
    EXPECT_LE (listener.messages.size(), OSCReceiver::max_pending_callbacks);
    // Values must rise but may skip, since dropped packets leave gaps: 41 followed by 57 passes,
    // while 57 followed by 41, or by 57 again, fails.
    for (size_t i = 1; i < listener.messages.size(); ++i)
        ASSERT_LT (listener.messages[i - 1].message[0].getInt32(), listener.messages[i].message[0].getInt32());
    EXPECT_GT (receiver->getNumDroppedPackets(), 0u) << listener.messages.size() << " delivered";
    const auto lines = log.copyLines();
    ASSERT_FALSE (lines.empty());
    EXPECT_NE (lines.front().find ("dropped"), std::string::npos) << lines.front();
    // One line a second at most while the flood lasted.
    EXPECT_LE (lines.size(), (size_t)flood_seconds + 2);
    receiver->removeListener (&listener);
}
// Counts packets as the receiver thread reads them.
class Read_counter : public OSCReceiver::Listener<OSCReceiver::RealtimeCallback>
{
public:
    void oscMessageReceived (const juce::OSCMessage&) override { ++read; }
    // Atomic because the receiver's thread increments it while the test's thread polls it.
    std::atomic<int> read{0};
};

// Disconnects the receiver at the first message it gets.
class Disconnecting_listener : public OSCReceiver::ListenerWithOSCAddress<MessageLoop>
{
public:
    explicit Disconnecting_listener (OSCReceiver& receiver) : receiver (receiver) {}
    void oscMessageReceived (const juce::OSCMessage& message) override
    {
        // The value is recorded before the disconnect, which is made from inside the delivery
        // while later packets still wait in the queue.
        received.push_back (message[0].getInt32());
        receiver.disconnect();
    }
    OSCReceiver& receiver;
    std::vector<int> received;
};

TEST_F (OSCReceiver_fixture, packets_read_before_a_disconnect_are_never_delivered_after_it)
{
    Read_counter counter;
    Disconnecting_listener listener (*receiver);
    receiver->addListener (&counter);
    receiver->addListener (&listener, juce::OSCAddress ("/orvn/preset"));
    for (int i = 0; i < 3; ++i)
        send (message_packet ("/orvn/preset", "i").int32 (i));
    // All three wait in the queue before the message loop runs.
    while (counter.read < 3)
        std::this_thread::yield();
    bool fence = false;
    ASSERT_TRUE (pump_until ([&] { return !listener.received.empty(); }));
    // Posted after the first delivery was seen. Once it runs, the message loop has gone through
    // what was posted before it, so packets 1 and 2 have had their chance to arrive.
    juce::MessageManager::callAsync ([&] { fence = true; });
    ASSERT_TRUE (pump_until ([&] { return fence; }));
    // Only the value 0 got through: 1 and 2 had been read before the disconnect, but were still
    // waiting when it came.
    EXPECT_EQ (listener.received, std::vector<int>{0});
    receiver->removeListener (&listener);
    receiver->removeListener (&counter);
}

// Datagrams are taken from the socket several at a time: none is lost or reordered, and
// each carries its own sender, however the senders alternate.
TEST_F (OSCReceiver_fixture, a_burst_from_two_senders_arrives_whole_in_order_each_with_its_sender)
{
    // Room for the whole burst, as the server makes: the kernel drops what does not fit.
    enlarge_receive_buffer (socket);
    juce::DatagramSocket other;
    ASSERT_TRUE (orvn_test::bind_loopback (other));
    Recording_listener listener;
    receiver->addListener (&listener);
    constexpr int per_sender = 60;
    // The senders take turns: peer 0, other 0, peer 1, other 1 and so on, 120 datagrams in all. A
    // sender taken from a neighbour in the same batch would put a value under the wrong port.
    for (int i = 0; i < per_sender; ++i)
        for (auto* sender : {&peer, &other})
        {
            const auto bytes = message_packet ("/burst", "i").int32 (i).bytes;
            ASSERT_EQ (sender->write ("127.0.0.1", socket.getBoundPort(), bytes.data(), (int)bytes.size()),
                       (int)bytes.size());
        }
    ASSERT_TRUE (pump_until ([&] { return listener.messages.size() == 2 * per_sender; }))
        << listener.messages.size() << " arrived";

    std::map<int, std::vector<int>> values_by_port;
    for (const auto& received : listener.messages)
    {
        EXPECT_EQ (received.senderIP, "127.0.0.1");
        values_by_port[received.senderPort].push_back (received.message[0].getInt32());
    }
    // Each port must hold exactly 0 to 59 in rising order, so one comparison catches loss, repeats
    // and swaps. The order between the two senders is not checked.
    std::vector<int> expected (per_sender);
    std::iota (expected.begin(), expected.end(), 0);
    EXPECT_EQ (values_by_port[peer.getBoundPort()], expected);
    EXPECT_EQ (values_by_port[other.getBoundPort()], expected);
    receiver->removeListener (&listener);
}

// A listener that, when called, removes one listener and adds another.
class Rearranging_listener : public OSCReceiver::ListenerWithOSCAddress<MessageLoop>
{
public:
    Rearranging_listener (OSCReceiver& receiver_,
                          std::vector<std::string>& order_,
                          OSCReceiver::ListenerWithOSCAddress<MessageLoop>& removed_,
                          OSCReceiver::ListenerWithOSCAddress<MessageLoop>& added_)
        : receiver (receiver_), order (order_), removed (removed_), added (added_)
    {
    }

    // Changes the listeners in the middle of a delivery to the same address. Each call adds the
    // listener again, so the test unregisters this object before it delivers a second time.
    void oscMessageReceived (const juce::OSCMessage&) override
    {
        order.push_back ("rearranging");
        receiver.removeListener (&removed);
        receiver.addListener (&added, juce::OSCAddress ("/a/b"));
    }

private:
    OSCReceiver& receiver;
    std::vector<std::string>& order;
    OSCReceiver::ListenerWithOSCAddress<MessageLoop>& removed;
    OSCReceiver::ListenerWithOSCAddress<MessageLoop>& added;
};

TEST_F (OSCReceiver_fixture, a_listener_removed_during_a_delivery_is_skipped_and_one_added_waits_for_the_next)
{
    std::vector<std::string> order;
    Address_listener removed (order, "removed"), added (order, "added");
    Rearranging_listener rearranging (*receiver, order, removed, added);
    receiver->addListener (&rearranging, juce::OSCAddress ("/a/b"));
    receiver->addListener (&removed, juce::OSCAddress ("/a/b"));

    // The listeners are called before deliverNow returns, so no pumping is needed. The temporary
    // packets live until the end of the full statement, which keeps the data pointer valid during
    // the call.
    receiver->deliverNow (
        message_packet ("/a/b", "").bytes.data(), (int)message_packet ("/a/b", "").bytes.size(), "127.0.0.1", 9000);
    // The listener named removed was next in line for this address and is still skipped; added was
    // registered during the round and has to wait.
    EXPECT_EQ (order, std::vector<std::string>{"rearranging"});

    order.clear();
    receiver->removeListener (&rearranging);
    receiver->deliverNow (
        message_packet ("/a/b", "").bytes.data(), (int)message_packet ("/a/b", "").bytes.size(), "127.0.0.1", 9000);
    EXPECT_EQ (order, std::vector<std::string>{"added"});
    receiver->removeListener (&added);
}

TEST_F (OSCReceiver_fixture, a_pattern_that_needs_more_characters_than_any_address_reaches_no_listener)
{
    std::vector<std::string> order;
    Address_listener play (order, "play");
    receiver->addListener (&play, juce::OSCAddress ("/orvn/player/play"));
    Recording_listener everything;
    receiver->addListener (&everything);
    // The braces offer play as one choice, so that pattern matches the registered address and
    // accounts for the single call. The 500 question marks ask for 500 characters where the last
    // part has four. Both long patterns must leave play uncalled.
    for (const auto& pattern : {"/orvn/player/" + std::string (500, '?'),
                                std::string ("/orvn/player/{play,x}"),
                                "/orvn/player/" + std::string (2000, '*')})
        send (message_packet (pattern, ""));
    // A general listener is not filtered by address, so it gets all three messages and shows that
    // each pattern was handled.
    ASSERT_TRUE (pump_until ([&] { return everything.messages.size() == 3; }));
    EXPECT_EQ (order, std::vector<std::string>{"play"});
    receiver->removeListener (&play);
    receiver->removeListener (&everything);
}
} // namespace
