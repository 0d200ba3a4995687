#pragma once

#include <chrono>
#include <mutex>
#include <string>

namespace zk::network
{
// One blocking TCP connect, run on a thread of its own, that another thread can cancel
// at any point: the attempt owns its descriptor, and cancel() shuts it down under the
// attempt's lock, which wakes a connect in progress. Once cancelled it delivers nothing.
class Connect_attempt
{
public:
    Connect_attempt (std::string host, int port, std::chrono::milliseconds timeout = std::chrono::milliseconds (1000));
    ~Connect_attempt();

    Connect_attempt (const Connect_attempt&) = delete;
    Connect_attempt& operator= (const Connect_attempt&) = delete;

    // The blocking part, on the attempt's own thread.
    void connect();

    void cancel();
    bool cancelled() const;

    // After connect() returned: the connected descriptor, handed over to the caller
    // (closing it becomes theirs), or -1 with the failure in error().
    int take_descriptor();
    std::string error() const;

    const std::string host;
    const int port;

private:
    bool open_descriptor (int family, int type, int protocol);
    std::string connect_to (const void* address, unsigned address_length);

    const std::chrono::milliseconds timeout;
    mutable std::mutex lock;
    int descriptor = -1;
    bool is_cancelled = false;
    std::string failure;
};
} // namespace zk::network
