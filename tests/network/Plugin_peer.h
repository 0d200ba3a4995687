#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gen-cpp/OrvanePlugin.h>
#include <gen-cpp/OrvaneRenderer.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

namespace networking::testing
{
// What a plug-in received: one frame, decoded by OrvanePluginProcessor.
struct Plugin_call
{
    std::string method; // "post_error", ..., or "exception" for an exception message
    std::string text;   // post_error's message or the exception's text
    int result = -1;    // post_set_source_channel_result
    std::vector<zk::orvane::model::Source> sources;
    zk::orvane::model::SourceDiff diff;
    int channel = -1;
    zk::orvane::model::Position position;
    std::string frame; // the frame as received, length prefix included
    std::chrono::steady_clock::time_point received_at;
};

// A real plug-in client over loopback: sends with OrvaneRendererClient over a framed
// binary protocol, and reads the renderer's calls on a thread of its own.
class Plugin_peer
{
public:
    // Connects at once; reading starts unless read is false (a peer that never reads).
    explicit Plugin_peer (unsigned short port, bool read = true, int receive_buffer_bytes = 0);
    // Over a socket connected elsewhere (from another host, for example).
    struct Connected
    {
        int descriptor;
    };
    explicit Plugin_peer (Connected connected);
    ~Plugin_peer();

    zk::orvane::model::OrvaneRendererClient& renderer() { return *client; }
    void send_raw (const std::string& bytes);

    // Claims channel with an otherwise empty diff.
    void claim (int channel);

    // "127.0.0.1:port" as the renderer sees this peer.
    std::string address() const;

    std::vector<Plugin_call> calls() const;
    std::size_t call_count() const;
    bool closed_by_renderer() const;

    // Closes the connection from this side.
    void close();
    // Ends as a process that dies on a host that cannot reach the renderer: the socket goes
    // at once, with a reset if the host can still send one and nothing otherwise.
    void abort();

private:
    void read_loop();

    std::shared_ptr<apache::thrift::transport::TSocket> socket;
    std::shared_ptr<apache::thrift::transport::TFramedTransport> framed;
    std::unique_ptr<zk::orvane::model::OrvaneRendererClient> client;
    mutable std::mutex lock;
    std::vector<Plugin_call> received;
    bool ended = false;
    std::thread reader;
};

// A TCP socket connected to address:port; -1 when it cannot connect.
int connect_to (const std::string& address, unsigned short port);

// A TCP socket connected to port on the loopback address, its receive buffer set first
// when receive_buffer_bytes > 0; -1 when it cannot connect.
int connect_loopback (unsigned short port, int receive_buffer_bytes = 0);

// "127.0.0.1:port" of the socket's own end, as the renderer names this peer.
std::string local_address (int fd);

// Polls io (through poll) until done() holds or about 10 s pass (a minute in sanitizer
// builds); true when it held.
bool pump_until (const std::function<void()>& poll, const std::function<bool()>& done);

// The socket of this process connected to "address:port" (the other end of a connection
// the test made); -1 when there is none.
int descriptor_connected_to (const std::string& peer);

// The dead-peer options a connected socket carries, as the kernel reports them.
struct Dead_peer_options
{
    int keepalive = -1;
    int idle_seconds = -1;
    int interval_seconds = -1;
    int probes = -1;
    int user_timeout_ms = -1;
    bool operator== (const Dead_peer_options&) const = default;
};
Dead_peer_options dead_peer_options_of (int fd);
void PrintTo (const Dead_peer_options& options, std::ostream* out);

// A frame exactly as OrvaneRendererClient sends it.
std::string framed_call (const std::function<void (zk::orvane::model::OrvaneRendererClient&)>& call);

// A frame with the given body.
std::string frame_of (const std::string& body);
} // namespace networking::testing
