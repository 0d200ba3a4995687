#include "NetworkClientThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>

#include <networking/dead_peer_detection.h>
#include <sys/socket.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <unistd.h>

#include "Frame_dispatch.h"

namespace zk::network
{
namespace model = zk::orvane::model;

namespace
{
    // Bytes taken from the socket in one step, so that one busy link cannot hold up the others.
    constexpr std::size_t max_bytes_per_step = 4u << 20;
    constexpr std::size_t smallest_read = 64u << 10;
} // namespace

NetworkClientThread::NetworkClientThread (OrvanePluginHandlerBase* owner_,
                                          const std::string& host_,
                                          Port_provider port_)
    : owner (owner_), host (host_), port (std::move (port_)),
      callback_queue (std::make_shared<Plugin_callback_queue>()),
      processor (
          std::make_shared<model::OrvanePluginProcessor> (std::make_shared<EnqueingPluginHandler> (callback_queue)))
{
    start();
}

NetworkClientThread::~NetworkClientThread()
{
    // No step runs after this, and one on the message thread has finished.
    stop_runs();
    if (attempt != nullptr)
        attempt->cancel();
    drop_connection();
    started = false;
    // Waits a bounded time for the attempt's thread; a late one ends alone, fenced off.
    connect_thread.reset();
    attempt.reset();
}

bool NetworkClientThread::is_connected() const
{
    const juce::ScopedLock hold (lock);
    return connection != nullptr;
}

void NetworkClientThread::run()
{
    if (should_exit)
        return;

    std::shared_ptr<Connection> current;
    {
        const juce::ScopedLock hold (lock);
        current = connection;
    }
    if (current != nullptr)
    {
        if (current->failed.load())
        {
            fail (current->take_failure(), false);
            return;
        }
        // Calls to a renderer whose host vanished are retransmitted for many minutes: the
        // connection ends once nothing has been acknowledged for a few seconds.
        if (const auto now = std::chrono::steady_clock::now(); now >= current->next_answer_check)
        {
            current->next_answer_check = now + std::chrono::seconds (1);
            if (vintrel::networking::stopped_answering (current->descriptor))
            {
                fail ("The renderer stopped answering", true);
                return;
            }
        }
        try
        {
            poll_connection (*current);
        }
        catch (const std::exception& error)
        {
            fail (error.what(), true);
        }
        return;
    }

    // One attempt at a time; its outcome is taken up here, on the message thread, so the
    // owner hears of it on the same thread as of everything else.
    if (connect_thread != nullptr && connect_thread->is_running())
        return;
    connect_thread.reset();
    if (auto finished = std::move (attempt); finished != nullptr && !finished->cancelled())
    {
        finish_attempt (*finished);
        return;
    }
    start_attempt();
}

void NetworkClientThread::start_attempt()
{
    std::string target;
    {
        const juce::ScopedLock hold (lock);
        target = host;
    }
    attempt = std::make_shared<Connect_attempt> (target, port ? port() : default_port);
    connect_thread = std::make_shared<LambdaThread> ([running = attempt] { running->connect(); });
}

void NetworkClientThread::finish_attempt (Connect_attempt& finished)
{
    const int descriptor = finished.take_descriptor();
    if (descriptor < 0)
    {
        fail (finished.error(), true);
        return;
    }

    auto next = std::make_shared<Connection>();
    try
    {
        next->descriptor = descriptor;
        next->socket = std::make_shared<apache::thrift::transport::TSocket> (descriptor);
        next->socket->setConnTimeout (1000);
        next->socket->setSendTimeout (1000);
        next->socket->setRecvTimeout (1000);
        next->socket->setNoDelay (true);
        next->socket->setLinger (false, 1);
        // A renderer whose host vanished is noticed within seconds, and the plug-in
        // connects again (and claims its channel anew) as soon as it is back.
        if (const auto failure = vintrel::networking::detect_dead_peer (descriptor);
            !failure.empty() && reported.first_time (failure))
            std::cerr << failure << std::endl;
        next->transport = std::make_shared<apache::thrift::transport::TFramedTransport> (next->socket);
        next->protocol = std::make_shared<apache::thrift::protocol::TBinaryProtocol> (next->transport);
        next->client = std::make_shared<model::OrvaneRendererClient> (next->protocol, next->protocol);
    }
    catch (const std::exception& error)
    {
        if (next->socket == nullptr)
            ::close (descriptor);
        fail (error.what(), true);
        return;
    }

    frames = Frame_reader();
    reported.forget_all();
    {
        const juce::ScopedLock hold (lock);
        connection = std::move (next);
    }
    owner->post_error ("Connected to " + finished.host);
    owner->on_connected();
}

void NetworkClientThread::poll_connection (Connection& current)
{
    // A broken or closed socket shows in the read itself: no separate check for its
    // error, which would cost a call per connection and pass.
    const int fd = current.descriptor;
    std::size_t taken = 0;
    while (taken < max_bytes_per_step)
    {
        const std::size_t wanted = std::max (smallest_read, frames.missing_bytes());
        auto space = frames.space (std::min (wanted, max_bytes_per_step - taken + smallest_read));
        const auto count = ::recv (fd, space.data(), space.size(), MSG_DONTWAIT);
        if (count == 0)
            throw std::runtime_error ("socket is closed");
        if (count < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                break;
            throw std::runtime_error ("recv failed with " + std::to_string (count) + ": " + std::strerror (errno));
        }
        frames.received (std::size_t (count));
        taken += std::size_t (count);

        while (auto body = frames.next_frame())
            dispatch_frame (*processor, body->data(), body->size());
        if (std::size_t (count) < space.size())
            break;
    }
}

template <typename Call> void NetworkClientThread::call_renderer (Call call)
{
    std::shared_ptr<Connection> current;
    {
        const juce::ScopedLock hold (lock);
        current = connection;
    }
    if (current == nullptr)
        return;
    writer->post ([current = std::move (current), call = std::move (call)] { current->write (call); });
}

template <typename Call> void NetworkClientThread::Connection::write (const Call& call)
{
    const std::lock_guard<std::mutex> hold (write_lock);
    if (closed || failed.load())
        return;
    try
    {
        call (*client);
    }
    catch (const std::exception& error)
    {
        failure = error.what();
        failed.store (true);
    }
}

void NetworkClientThread::Connection::close()
{
    // Ends a write blocked on a full socket at once rather than after its timeout; the
    // descriptor stays open until the close below, so it is still ours.
    ::shutdown (descriptor, SHUT_RDWR);
    const std::lock_guard<std::mutex> hold (write_lock);
    closed = true;
    try
    {
        transport->close();
    }
    catch (const std::exception&)
    {
    }
}

std::string NetworkClientThread::Connection::take_failure()
{
    const std::lock_guard<std::mutex> hold (write_lock);
    return std::exchange (failure, {});
}

void NetworkClientThread::apply_source_diff (const model::SourceDiff& diff)
{
    call_renderer ([diff] (model::OrvaneRendererClient& client) { client.apply_source_diff (diff); });
}

void NetworkClientThread::drag_begin (const int32_t channel)
{
    call_renderer ([channel] (model::OrvaneRendererClient& client) { client.drag_begin (channel); });
}

void NetworkClientThread::source_dragged (const int32_t channel, const model::Position& new_position)
{
    call_renderer ([channel, new_position] (model::OrvaneRendererClient& client)
                   { client.source_dragged (channel, new_position); });
}

void NetworkClientThread::drag_end (const int32_t channel)
{
    call_renderer ([channel] (model::OrvaneRendererClient& client) { client.drag_end (channel); });
}

void NetworkClientThread::set_source_subscribe_to_scene_updates (const bool subscribe)
{
    call_renderer ([subscribe] (model::OrvaneRendererClient& client)
                   { client.set_source_subscribe_to_scene_updates (subscribe); });
}

void NetworkClientThread::reconnect (const std::string& new_host)
{
    {
        const juce::ScopedLock hold (lock);
        host = new_host;
    }
    if (attempt != nullptr)
        attempt->cancel();
    drop_connection();
}

void NetworkClientThread::drop_connection()
{
    std::shared_ptr<Connection> dropped;
    {
        const juce::ScopedLock hold (lock);
        dropped = std::move (connection);
    }
    if (dropped != nullptr)
        dropped->close();
}

void NetworkClientThread::fail (const std::string& text, bool back_off)
{
    owner->on_disconnected();
    owner->post_error (text);
    // Once per text until the next connect: a renderer that is away would otherwise
    // give a line per attempt, several a second.
    if (reported.first_time (text))
        std::cerr << text << std::endl;
    drop_connection();
    if (back_off)
        countdown_ms += 100 + std::rand() % 100;
}
} // namespace zk::network
