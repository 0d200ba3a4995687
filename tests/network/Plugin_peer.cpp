/*
 * Plays a plug-in's end of the link for the tests and supplies the socket helpers around it. A
 * Plugin_peer writes from the caller's thread, through a Thrift client or as raw bytes, while a
 * reader thread takes frames off the same socket, decodes them and appends them to a list. That
 * list and the ended flag are shared by the two threads under one mutex. The server side is driven
 * by pump_until, which polls it on the test's thread between checks.
 */
#include "Plugin_peer.h"

#include <chrono>
#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>

namespace networking::testing
{
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TMemoryBuffer;
namespace model = zk::orvane::model;

namespace
{
    // Records every call the renderer makes on a plug-in.
    class Recorder : public model::OrvanePluginIf
    {
    public:
        // Keeps a reference, so the Plugin_call has to outlive the Recorder.
        explicit Recorder (Plugin_call& call_) : call (call_) {}

        void post_error (const std::string& message) override
        {
            call.method = "post_error";
            call.text = message;
        }
        void post_set_source_channel_result (const model::Set_source_channel_result::type result) override
        {
            call.method = "post_set_source_channel_result";
            call.result = result;
        }
        void post_source_states (const std::vector<model::Source>& sources) override
        {
            call.method = "post_source_states";
            call.sources = sources;
        }
        void apply_source_diff (const model::SourceDiff& diff) override
        {
            call.method = "apply_source_diff";
            call.diff = diff;
        }
        void drag_begin (const int32_t channel) override
        {
            call.method = "drag_begin";
            call.channel = channel;
        }
        void source_dragged (const int32_t channel, const model::Position& position) override
        {
            call.method = "source_dragged";
            call.channel = channel;
            call.position = position;
        }
        void drag_end (const int32_t channel) override
        {
            call.method = "drag_end";
            call.channel = channel;
        }

    private:
        Plugin_call& call;
    };

    // Takes a whole frame with its 4-byte length, so it needs at least 4 bytes. The message is
    // read twice: once for its type, since an exception has no method to dispatch, and then from
    // the start by the generated processor, which calls the matching Recorder method. A body that
    // is no valid message makes Thrift throw, which ends the read loop.
    Plugin_call decode (const std::string& frame)
    {
        Plugin_call call;
        call.frame = frame;
        // The buffer refers to the bytes of frame without copying them, so frame has to stay alive
        // until the processor is done.
        auto body = std::make_shared<TMemoryBuffer> (reinterpret_cast<uint8_t*> (const_cast<char*> (frame.data() + 4)),
                                                     static_cast<uint32_t> (frame.size() - 4));
        auto in = std::make_shared<TBinaryProtocol> (body);

        std::string name;
        apache::thrift::protocol::TMessageType type;
        int32_t sequence = 0;
        in->readMessageBegin (name, type, sequence);
        if (type == apache::thrift::protocol::T_EXCEPTION)
        {
            apache::thrift::TApplicationException exception;
            exception.read (in.get());
            call.method = "exception";
            call.text = exception.what();
            return call;
        }
        // Rewinds to the start of the message, because process() reads the message header again
        // itself.
        body->resetBuffer (reinterpret_cast<uint8_t*> (const_cast<char*> (frame.data() + 4)),
                           static_cast<uint32_t> (frame.size() - 4));
        auto out = std::make_shared<TBinaryProtocol> (std::make_shared<TMemoryBuffer>());
        model::OrvanePluginProcessor processor (std::make_shared<Recorder> (call));
        processor.process (in, out, nullptr);
        return call;
    }
} // namespace

Plugin_peer::Plugin_peer (unsigned short port, bool read, int receive_buffer_bytes)
    : socket (std::make_shared<apache::thrift::transport::TSocket> ("127.0.0.1", port))
{
    // Throws if the connection fails, so a constructed peer is a connected one.
    socket->open();
    if (receive_buffer_bytes > 0)
        ::setsockopt (
            socket->getSocketFD(), SOL_SOCKET, SO_RCVBUF, &receive_buffer_bytes, sizeof (receive_buffer_bytes));
    framed = std::make_shared<apache::thrift::transport::TFramedTransport> (socket);
    client = std::make_unique<model::OrvaneRendererClient> (std::make_shared<TBinaryProtocol> (framed));
    // Started last, when the members it uses exist. Without a reader nothing is recorded and
    // closed_by_renderer() stays false, so a test with such a peer has to watch the host.
    if (read)
        reader = std::thread ([this] { read_loop(); });
}

// Takes over a descriptor that is already connected and closes it with the peer. This form always
// starts a reader.
Plugin_peer::Plugin_peer (Connected connected)
    : socket (std::make_shared<apache::thrift::transport::TSocket> (connected.descriptor))
{
    framed = std::make_shared<apache::thrift::transport::TFramedTransport> (socket);
    client = std::make_unique<model::OrvaneRendererClient> (std::make_shared<TBinaryProtocol> (framed));
    reader = std::thread ([this] { read_loop(); });
}

Plugin_peer::~Plugin_peer()
{
    // Has nothing left to do after an earlier close() or abort(): the socket is no longer open and
    // the reader is joined.
    close();
}

void Plugin_peer::close()
{
    // The order matters: shutdown makes the reader's blocked read return, the join waits for it,
    // and only then is the descriptor closed. Closing first could leave the reader on a number the
    // system has already given to another socket.
    if (socket->isOpen())
        ::shutdown (socket->getSocketFD(), SHUT_RDWR);
    if (reader.joinable())
        reader.join();
    socket->close();
}

void Plugin_peer::abort()
{
    if (socket->isOpen())
    {
        // With lingering on for zero seconds, the close below drops unsent data and sends a reset
        // in place of an orderly end.
        socket->setLinger (true, 0);
        // Wakes the reader without sending anything.
        ::shutdown (socket->getSocketFD(), SHUT_RD);
    }
    if (reader.joinable())
        reader.join();
    socket->close();
}

void Plugin_peer::read_loop()
{
    try
    {
        // Left only by an exception: the end of the stream, a socket error, or a frame that
        // decode() cannot read.
        for (;;)
        {
            uint8_t header[4];
            socket->readAll (header, 4);
            // Big-endian, so 00 00 01 02 gives 1 * 256 + 2 = 258. Each byte is widened first,
            // because a byte promoted to int and shifted by 24 could reach the sign bit.
            const uint32_t length = (uint32_t (header[0]) << 24) | (uint32_t (header[1]) << 16) |
                                    (uint32_t (header[2]) << 8) | uint32_t (header[3]);
            std::string frame (4 + length, '\0');
            std::copy (header, header + 4, frame.begin());
            socket->readAll (reinterpret_cast<uint8_t*> (frame.data() + 4), length);
            // Decoded before the lock is taken, so calls() and call_count() wait for no more than
            // the append.
            auto call = decode (frame);
            call.received_at = std::chrono::steady_clock::now();
            std::lock_guard<std::mutex> guard (lock);
            received.push_back (std::move (call));
        }
    }
    catch (const std::exception&)
    {
        std::lock_guard<std::mutex> guard (lock);
        // Set however the loop ends, so it is also true after the peer's own close() or abort().
        ended = true;
    }
}

void Plugin_peer::send_raw (const std::string& bytes)
{
    // Bypasses the framed transport, so the bytes must bring their own length prefixes. It blocks
    // until the kernel has taken everything, which can last as long as the server does not read.
    socket->write (reinterpret_cast<const uint8_t*> (bytes.data()), static_cast<uint32_t> (bytes.size()));
}

// One number serves as source and channel: claim (3) asks for channel 3 on source 3, which tests
// then find as sources[3].channel == 3. The __set_ function also marks the field as present. The
// call is oneway, so the server may not have acted on it when this returns.
void Plugin_peer::claim (int channel)
{
    model::SourceDiff diff;
    diff.source_index = static_cast<int16_t> (channel);
    diff.__set_channel (static_cast<int16_t> (channel));
    client->apply_source_diff (diff);
}

std::string Plugin_peer::address() const
{
    return local_address (socket->getSocketFD());
}

std::vector<Plugin_call> Plugin_peer::calls() const
{
    std::lock_guard<std::mutex> guard (lock);
    // A copy made under the lock, so the caller can go through it while the reader appends.
    return received;
}

std::size_t Plugin_peer::call_count() const
{
    std::lock_guard<std::mutex> guard (lock);
    return received.size();
}

bool Plugin_peer::closed_by_renderer() const
{
    std::lock_guard<std::mutex> guard (lock);
    return ended;
}

// Gives -1 for a failed connect and also for text that is no dotted IPv4 address, in which case
// connect is not tried. The caller owns the descriptor.
int connect_to (const std::string& address, unsigned short port)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons (port);
    if (::inet_pton (AF_INET, address.c_str(), &target.sin_addr) != 1 ||
        ::connect (fd, reinterpret_cast<sockaddr*> (&target), sizeof (target)) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

int connect_loopback (unsigned short port, int receive_buffer_bytes)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // Done before connect, because the window scale offered in the handshake depends on the
    // receive buffer.
    if (receive_buffer_bytes > 0)
        ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer_bytes, sizeof (receive_buffer_bytes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons (port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

std::string local_address (int fd)
{
    sockaddr_in local{};
    socklen_t size = sizeof (local);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&local), &size);
    // Only the port is looked up; the host is fixed text for loopback connections. On a closed
    // descriptor getsockname fails and the port reads 0, so an address has to be taken before
    // closing.
    return "127.0.0.1:" + std::to_string (ntohs (local.sin_port));
}

// Finds the far end of a connection when both ends are in this process: the far end's remote
// address is the peer's own. The peer's descriptor does not match, since its remote address is the
// server's.
int descriptor_connected_to (const std::string& peer)
{
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        const int fd = std::atoi (entry.path().filename().c_str());
        sockaddr_in remote{};
        socklen_t size = sizeof (remote);
        // Files, listeners and unconnected sockets have no remote address and are passed over
        // here.
        if (::getpeername (fd, reinterpret_cast<sockaddr*> (&remote), &size) != 0 || remote.sin_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN]{};
        ::inet_ntop (AF_INET, &remote.sin_addr, text, sizeof (text));
        if (std::string (text) + ":" + std::to_string (ntohs (remote.sin_port)) == peer)
            return fd;
    }
    return -1;
}

Dead_peer_options dead_peer_options_of (int fd)
{
    Dead_peer_options options;
    const auto read = [fd] (int level, int name, int& value)
    {
        socklen_t size = sizeof (value);
        ::getsockopt (fd, level, name, &value, &size);
    };
    read (SOL_SOCKET, SO_KEEPALIVE, options.keepalive);
    read (IPPROTO_TCP, TCP_KEEPIDLE, options.idle_seconds);
    read (IPPROTO_TCP, TCP_KEEPINTVL, options.interval_seconds);
    read (IPPROTO_TCP, TCP_KEEPCNT, options.probes);
    // In milliseconds, whereas the keepalive times above are whole seconds.
    read (IPPROTO_TCP, TCP_USER_TIMEOUT, options.user_timeout_ms);
    return options;
}

void PrintTo (const Dead_peer_options& options, std::ostream* out)
{
    *out << "keepalive " << options.keepalive << ", idle " << options.idle_seconds << " s, interval "
         << options.interval_seconds << " s, " << options.probes << " probes, user timeout " << options.user_timeout_ms
         << " ms";
}

bool pump_until (const std::function<void()>& poll, const std::function<bool()>& done)
{
    // Only a failing wait uses it all: a sanitizer build runs the link several times slower,
    // and a loaded 2-core machine takes its time over the floods.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const auto patience = std::chrono::seconds (60);
#else
    const auto patience = std::chrono::seconds (30);
#endif
    const auto give_up = std::chrono::steady_clock::now() + patience;
    // Both functions run on the calling thread, poll first, so done sees what poll has just
    // changed. The deadline is looked at only between rounds, so one slow poll can overrun it.
    while (std::chrono::steady_clock::now() < give_up)
    {
        poll();
        if (done())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

// Runs a client call into memory in place of a socket. The framed transport puts the length in
// front when the client flushes, so results can be joined and sent as they are. Nothing answers
// here, so it suits oneway calls.
std::string framed_call (const std::function<void (model::OrvaneRendererClient&)>& call)
{
    auto sink = std::make_shared<TMemoryBuffer>();
    auto framed = std::make_shared<apache::thrift::transport::TFramedTransport> (sink);
    model::OrvaneRendererClient client (std::make_shared<TBinaryProtocol> (framed));
    call (client);
    return sink->getBufferAsString();
}

// The length goes in front in network order: a body of 258 bytes gets 00 00 01 02. The body is not
// looked at, so a malformed message can be framed correctly.
std::string frame_of (const std::string& body)
{
    const auto length = static_cast<uint32_t> (body.size());
    std::string frame = {char (length >> 24), char (length >> 16), char (length >> 8), char (length)};
    return frame + body;
}
} // namespace networking::testing
