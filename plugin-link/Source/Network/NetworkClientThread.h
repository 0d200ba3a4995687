#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <gen-cpp/OrvanePlugin.h>
#include <gen-cpp/OrvaneRenderer.h>
#include <juce_core/juce_core.h>
#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include "Connect_attempt.h"
#include "EnqueingPluginHandler.h"
#include "Frame_reader.h"
#include "LambdaThread.h"
#include "Link_writer.h"
#include "OrvanePluginHandlerBase.h"
#include "PooledThread.h"
#include "zk_utils/Once_per_text.h"

namespace zk::network
{
// The plug-in end of the plug-in link, for the renderer's own virtual plug-ins. It
// sends renderer calls like any DAW plug-in and queues the calls it receives for its
// owner to run. A pooled job: every step on the message thread polls the socket
// without blocking; the connect runs on a thread of its own, and outgoing calls are
// written by the shared link writer.
class NetworkClientThread : public PooledThread, public zk::orvane::model::OrvaneRendererIf
{
public:
    using LambdaThread = zk::network::LambdaThread;
    // Asked at each connect attempt, on the message thread, so a listener that moved is found again.
    using Port_provider = std::function<int()>;
    static constexpr int default_port = 1528;

    NetworkClientThread (
        OrvanePluginHandlerBase* owner, const std::string& host, Port_provider port = [] { return default_port; });
    ~NetworkClientThread() override;

    void run() override;

    // Outgoing calls, message thread: skipped while not connected, otherwise queued for the
    // link writer in order. A failed write drops the connection at the next step.
    void apply_source_diff (const zk::orvane::model::SourceDiff& diff) override;
    void drag_begin (const int32_t channel) override;
    void source_dragged (const int32_t channel, const zk::orvane::model::Position& new_position) override;
    void drag_end (const int32_t channel) override;
    void set_source_subscribe_to_scene_updates (const bool subscribe) override;

    // Before the owner's reconnect: takes the host, cancels a connect in progress and
    // drops the connection; the next step connects anew.
    void reconnect (const std::string& new_host);

    bool is_connected() const;

    // Received calls, drained by the owner with its own handler.
    Plugin_callback_queue& callbacks() { return *callback_queue; }

private:
    // The writer thread writes through client; the message thread reads the descriptor
    // and closes. write_lock keeps a write and the close apart.
    struct Connection
    {
        std::shared_ptr<apache::thrift::transport::TSocket> socket;
        std::shared_ptr<apache::thrift::transport::TFramedTransport> transport;
        std::shared_ptr<apache::thrift::protocol::TProtocol> protocol;
        std::shared_ptr<zk::orvane::model::OrvaneRendererClient> client;
        int descriptor = -1;
        // Message thread: when to look next whether the renderer still acknowledges anything.
        std::chrono::steady_clock::time_point next_answer_check{};

        // Writer thread: one call, skipped once the connection is closed or has failed.
        template <typename Call> void write (const Call& call);
        // Message thread: writes that come after this are skipped.
        void close();
        // The text of a failed write, once; empty while none failed.
        std::string take_failure();

        std::mutex write_lock;
        bool closed = false; // guarded by write_lock
        std::string failure; // guarded by write_lock
        std::atomic<bool> failed{false};
    };

    void start_attempt();
    void finish_attempt (Connect_attempt& attempt);
    void poll_connection (Connection& connection);
    // The call and its arguments go to the writer in one job: one allocation per call.
    template <typename Call> void call_renderer (Call call);
    void fail (const std::string& text, bool back_off);
    void drop_connection();

    OrvanePluginHandlerBase* owner;
    std::string host;
    Port_provider port;

    juce::CriticalSection lock; // guards connection and host
    std::shared_ptr<Connection> connection;

    std::shared_ptr<Connect_attempt> attempt;
    std::shared_ptr<LambdaThread> connect_thread;

    std::shared_ptr<Plugin_callback_queue> callback_queue;
    std::shared_ptr<zk::orvane::model::OrvanePluginProcessor> processor;
    Frame_reader frames;
    std::shared_ptr<Link_writer> writer = Link_writer::shared();

    // Texts already written to the error stream since the last connect.
    zk::Once_per_text reported;
};
} // namespace zk::network
