#pragma once

#include <functional>
#include <memory>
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
#include "OrvanePluginHandlerBase.h"
#include "PooledThread.h"
#include "zk_utils/Once_per_text.h"

namespace zk::network
{
// The plug-in end of the plug-in link, for the renderer's own virtual plug-ins. It
// sends renderer calls like any DAW plug-in and queues the calls it receives for its
// owner to run. A pooled job: every step on the message thread polls the socket
// without blocking; only the connect runs on a thread of its own.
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

    // Outgoing calls, message thread: skipped while not connected; a failure drops the connection.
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
    struct Connection
    {
        std::shared_ptr<apache::thrift::transport::TSocket> socket;
        std::shared_ptr<apache::thrift::transport::TFramedTransport> transport;
        std::shared_ptr<apache::thrift::protocol::TProtocol> protocol;
        std::shared_ptr<zk::orvane::model::OrvaneRendererClient> client;
        int descriptor = -1;
    };

    void start_attempt();
    void finish_attempt (Connect_attempt& attempt);
    void poll_connection (Connection& connection);
    void call_renderer (const std::function<void (zk::orvane::model::OrvaneRendererClient&)>& call);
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

    // Texts already written to the error stream since the last connect.
    zk::Once_per_text reported;
};
} // namespace zk::network
