/*
 * Sets up the real processor and an OSC source collection joined by loopback sockets, so that
 * tests send true datagrams and see what reaches the renderer. A message goes from sender through
 * socket to receiver, and the collection changes its proxies' desired states. While a test waits,
 * run_until() polls the server and runs the message loop; regular pumping begins only with
 * start_pump(). Log lines collect in a locked logger, which settle() also uses to tell when
 * earlier messages have been handled.
 */
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <juce_osc/juce_osc.h>

#include "Network/OSC/Sources/OSC2ORVNProxySourceCollection.h"
#include "Plugin_peer.h"
#include "common/Loopback_socket.h"
#include "processor/Processor_fixture.h"

namespace osc_sources_test
{
namespace model = zk::orvane::model;
using networking::testing::Plugin_call;
using networking::testing::Plugin_peer;

// Lines from the message thread and from the receiver's thread (format errors).
class Recording_logger : public OSCLogger
{
public:
    using OSCLogger::log;
    void log (const std::string& message) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        recorded.push_back (message);
    }
    std::vector<std::string> lines() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return recorded;
    }
    // Without the proxies' own lines about their connections.
    std::vector<std::string> handler_lines() const
    {
        // Searching backwards from position 0 can match only at the front, so a line that merely
        // contains the prefix is kept.
        std::vector<std::string> found;
        for (auto& line : lines())
            if (line.rfind ("OSCProxy: ", 0) != 0)
                found.push_back (line);
        return found;
    }
    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        recorded.clear();
    }
    bool holds (const std::string& line) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::find (recorded.begin(), recorded.end(), line) != recorded.end();
    }

private:
    mutable std::mutex lock;
    std::vector<std::string> recorded;
};

class Timer_function : public juce::Timer
{
public:
    Timer_function (int period, std::function<void()> f) : function (std::move (f)) { startTimer (period); }
    // Stopped before function is destroyed, so no callback can reach a dead one.
    ~Timer_function() override { stopTimer(); }
    void timerCallback() override { function(); }

private:
    std::function<void()> function;
};

// The real processor with 8 inputs and its link on an ephemeral loopback port; the
// collection over it reads real OSC datagrams from a loopback socket.
class Osc_sources : public processor_test::Processor_fixture
{
protected:
    // The receiver gets its socket before the collection is built on it, and the sender needs the
    // port number that binding gave the socket.
    void SetUp() override
    {
        make();
        processor->start_networking();
        start_device (8, 2);
        apply (processor_test::make_setup ({0, 1}));
        ASSERT_TRUE (processor->server->is_listening());
        ASSERT_TRUE (orvn_test::bind_loopback (socket));
        ASSERT_TRUE (orvn_test::bind_loopback (raw));
        receiver.connectToSocket (socket);
        collection = std::make_unique<OSC2ORVNProxySourceCollection> (*processor, logger, "127.0.0.1", receiver);
        ASSERT_TRUE (sender.connect ("127.0.0.1", socket.getBoundPort()));
    }

    // Goes from user to used: the timer's function calls the collection, and the collection was
    // built on the receiver and the processor.
    void TearDown() override
    {
        pumping.reset();
        peers.clear();
        collection.reset();
        receiver.disconnect();
        Processor_fixture::TearDown();
    }

    // The scene page's 20 ms pass, on the message thread.
    void start_pump()
    {
        pumping = std::make_unique<Timer_function> (20, [this] { collection->pump(); });
    }

    // Each pass polls the server, runs the message loop for 5 ms and only then asks done, so a
    // condition that already holds still costs one pass. Returns false at the limit; a done that
    // never holds makes this a plain wait of about limit_ms.
    bool run_until (const std::function<bool()>& done, int limit_ms = 10000)
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds (limit_ms);
        while (std::chrono::steady_clock::now() < give_up)
        {
            processor->server->poll();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            if (done())
                return true;
        }
        return false;
    }

    void send (const juce::OSCMessage& message) { ASSERT_TRUE (sender.send (message)); }

    // Skips the OSC encoder, so bytes that form no OSC packet can be sent.
    void send_raw (const std::string& bytes)
    {
        ASSERT_EQ (raw.write ("127.0.0.1", socket.getBoundPort(), bytes.data(), int (bytes.size())),
                   int (bytes.size()));
    }

    // Sends a message whose handling is known to log, and waits for it: everything sent
    // before has been handled then. The marker line is removed.
    void settle()
    {
        // No proxy has id -77, so the name handler answers with this line and changes nothing. The
        // other lines go back into the logger in their old order.
        const std::string marker = "Invalid source id -77";
        send (juce::OSCMessage ("/orvn/source/name", -77, juce::String ("marker")));
        ASSERT_TRUE (run_until ([&] { return logger.holds (marker); }));
        auto lines = logger.lines();
        logger.clear();
        for (const auto& line : lines)
            if (line != marker)
                logger.log (line);
    }

    // A real plug-in that holds channel.
    Plugin_peer& plugin_on (int channel)
    {
        // Counted before the peer connects, so that the wait below sees the rise by one. The peer
        // lives in a unique_ptr, so the returned reference outlasts growth of peers, until
        // TearDown() clears it.
        const auto sessions = processor->session_count();
        peers.push_back (std::make_unique<Plugin_peer> (processor->server->listening_port()));
        auto& peer = *peers.back();
        EXPECT_TRUE (run_until ([&] { return processor->session_count() == sessions + 1; }));
        peer.claim (channel);
        EXPECT_TRUE (run_until ([&] { return slot (channel).channel == channel; }));
        return peer;
    }

    const model::Source& slot (int i) const { return processor->get_sources()[std::size_t (i)]; }

    std::vector<model::Source> desired_states()
    {
        std::vector<model::Source> states;
        const juce::ScopedLock guard (collection->lock);
        for (const auto& proxy : collection->sources)
            states.push_back (proxy->desired);
        return states;
    }

    Recording_logger logger;
    juce::DatagramSocket socket;
    juce::DatagramSocket raw;
    orvn::OSCReceiver receiver;
    juce::OSCSender sender;
    std::unique_ptr<OSC2ORVNProxySourceCollection> collection;
    std::unique_ptr<Timer_function> pumping;
    std::vector<std::unique_ptr<Plugin_peer>> peers;
};

inline model::Position at (double x, double y, double z)
{
    return processor_test::at (x, y, z);
}

// Pass an earlier peer.call_count() as from to leave out the calls made before that moment.
inline std::vector<Plugin_call> calls_named (const Plugin_peer& peer, const std::string& method, std::size_t from = 0)
{
    std::vector<Plugin_call> found;
    const auto calls = peer.calls();
    for (auto i = from; i < calls.size(); ++i)
        if (calls[i].method == method)
            found.push_back (calls[i]);
    return found;
}
} // namespace osc_sources_test
