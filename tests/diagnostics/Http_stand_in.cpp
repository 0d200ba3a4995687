#include "Http_stand_in.h"

#include <utility> // Boost 1.74's Asio uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace orvn_test
{
namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct Http_stand_in::Server
{
    asio::io_context context;
    tcp::acceptor acceptor{context, tcp::endpoint (asio::ip::make_address ("127.0.0.1"), 0)};
    std::vector<std::unique_ptr<tcp::socket>> held; // the connections left unanswered
};

Http_stand_in::Http_stand_in() : server (std::make_unique<Server>())
{
    bound_port = server->acceptor.local_endpoint().port();
    thread = std::thread ([this] { serve(); });
}

Http_stand_in::~Http_stand_in()
{
    {
        const std::lock_guard guard (lock);
        stopping = true;
    }
    released_changed.notify_all();
    // Wakes the blocking accept.
    boost::system::error_code ignored;
    tcp::socket waker (server->context);
    waker.connect (tcp::endpoint (asio::ip::make_address ("127.0.0.1"), static_cast<unsigned short> (bound_port)),
                   ignored);
    thread.join();
}

void Http_stand_in::queue (Reply reply)
{
    const std::lock_guard guard (lock);
    replies.push_back (std::move (reply));
}

void Http_stand_in::release()
{
    {
        const std::lock_guard guard (lock);
        released = true;
    }
    released_changed.notify_all();
}

std::vector<Http_stand_in::Request> Http_stand_in::requests() const
{
    const std::lock_guard guard (lock);
    return received;
}

std::size_t Http_stand_in::request_count() const
{
    const std::lock_guard guard (lock);
    return received.size();
}

void Http_stand_in::serve()
{
    for (;;)
    {
        auto socket = std::make_unique<tcp::socket> (server->context);
        boost::system::error_code error;
        server->acceptor.accept (*socket, error);
        {
            const std::lock_guard guard (lock);
            if (stopping)
                return;
        }
        if (error)
            continue;

        boost::beast::flat_buffer buffer;
        http::request_parser<http::string_body> parser;
        parser.body_limit (64 * 1024 * 1024);
        http::read (*socket, buffer, parser, error);
        if (error)
            continue;
        const auto& request = parser.get();
        Reply reply;
        {
            const std::lock_guard guard (lock);
            received.push_back ({std::string (request.method_string()),
                                 std::string (request.target()),
                                 std::string (request[http::field::content_type]),
                                 std::string (request[http::field::authorization]),
                                 request.body()});
            if (!replies.empty())
            {
                reply = replies.front();
                if (replies.size() > 1)
                    replies.pop_front();
            }
        }
        if (reply.silent)
        {
            server->held.push_back (std::move (socket));
            continue;
        }
        if (reply.until_released)
        {
            std::unique_lock guard (lock);
            released_changed.wait (guard, [this] { return released || stopping; });
        }
        std::this_thread::sleep_for (reply.delay);
        http::response<http::string_body> response{static_cast<http::status> (reply.status), 11};
        response.set (http::field::content_type, "text/plain");
        if (!reply.location.empty())
            response.set (http::field::location, reply.location);
        response.body() = reply.body;
        response.prepare_payload();
        response.keep_alive (false);
        http::write (*socket, response, error);
        socket->shutdown (tcp::socket::shutdown_both, error);
    }
}

int closed_port()
{
    asio::io_context context;
    tcp::acceptor acceptor (context, tcp::endpoint (asio::ip::make_address ("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}
} // namespace orvn_test
