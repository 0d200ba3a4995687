#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvn_test
{
// A small HTTP server on 127.0.0.1 and an ephemeral port that records every request as it
// came and answers with the replies queued for it (the last one repeats).
class Http_stand_in
{
public:
    struct Request
    {
        std::string method;
        std::string target;
        std::string content_type;
        std::string authorization;
        std::string body;
    };

    struct Reply
    {
        Reply() = default;
        Reply (int status, std::string body, std::string location = {}, bool silent = false)
            : status (status), body (std::move (body)), location (std::move (location)), silent (silent)
        {
        }

        int status = 200;
        std::string body;
        std::string location; // a Location header, for redirects
        bool silent = false;  // read the request and never answer
        std::chrono::milliseconds delay{0};
        bool until_released = false; // answered only once release() is called
    };

    Http_stand_in();
    ~Http_stand_in();

    int port() const { return bound_port; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string (bound_port); }

    void queue (Reply reply);
    // Lets the replies queued `until_released` go.
    void release();
    std::vector<Request> requests() const;
    std::size_t request_count() const;

    Http_stand_in (const Http_stand_in&) = delete;
    Http_stand_in& operator= (const Http_stand_in&) = delete;

private:
    struct Server;
    void serve();

    std::unique_ptr<Server> server;
    int bound_port = 0;
    mutable std::mutex lock;
    std::vector<Request> received;
    std::deque<Reply> replies;
    bool stopping = false;
    bool released = false;
    std::condition_variable released_changed;
    std::thread thread;
};

// A loopback port on which nothing listens.
int closed_port();
} // namespace orvn_test
