#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace diagnostics
{
struct Http_reply
{
    bool refused = false;   // not sent: the address is not allowed (see may_send_to)
    bool completed = false; // a whole reply arrived
    long status = 0;
    std::string body;
    std::string error; // why nothing (or not all) arrived
};

struct Form_part
{
    std::string name;
    std::string file_name; // empty for a text field
    std::string content_type;
    std::string data;
};

struct Http_options
{
    long connect_timeout_ms = 10000;
    long total_timeout_ms = 60000;
    // Checked every few tens of milliseconds; set, the transfer is dropped.
    const std::atomic<bool>* abort = nullptr;
    // Whole header lines ("Name: value") sent with the request.
    std::vector<std::string> headers;
};

// POST requests through libcurl: redirects are never followed, certificates are checked,
// and an address that may_send_to refuses is never connected to.
Http_reply post_multipart (const std::string& url, const std::vector<Form_part>& parts, const Http_options& options);
Http_reply post_form (const std::string& url,
                      const std::vector<std::pair<std::string, std::string>>& fields,
                      const Http_options& options);
} // namespace diagnostics
