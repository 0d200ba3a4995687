/*
 * Sends POST requests through libcurl and blocks the calling thread until the reply is in, a time
 * limit passes or the abort flag is set. Both public functions ask may_send_to about the address
 * before they create a handle. They then build the body on a fresh easy handle and pass it to
 * perform, which sets the shared options and drives the transfer. The body has to stay alive until
 * perform returns, because libcurl reads it while sending.
 */
#include "Http_client.h"

#include "Dsn.h"

#include <curl/curl.h>

namespace diagnostics
{
namespace
{
    // libcurl may deliver the body in several pieces, so each is appended. Returning a count other
    // than the bytes received would make it fail the transfer.
    std::size_t collect (char* data, std::size_t size, std::size_t count, void* body)
    {
        static_cast<std::string*> (body)->append (data, size * count);
        return size * count;
    }

    // Uses a multi handle instead of curl_easy_perform, so that the loop can look at the abort
    // flag between steps. The easy handle stays the caller's to clean up.
    Http_reply perform (CURL* easy, const std::string& url, const Http_options& options)
    {
        Http_reply reply;
        curl_easy_setopt (easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // may_send_to has checked this address alone, so a redirect is handed back as a reply with
        // its 3xx status.
        curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
        // A proxy from the environment must not carry loopback traffic elsewhere.
        curl_easy_setopt (easy, CURLOPT_NOPROXY, "127.0.0.0/8,::1");
        curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
        curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
        curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt (easy, CURLOPT_WRITEDATA, &reply.body);
        // No "Expect: 100-continue" round trip.
        curl_slist* headers = curl_slist_append (nullptr, "Expect:");
        for (const auto& line : options.headers)
            headers = curl_slist_append (headers, line.c_str());
        curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headers);

        CURLM* multi = curl_multi_init();
        curl_multi_add_handle (multi, easy);
        int running = 1;
        bool aborted = false;
        while (running > 0)
        {
            if (curl_multi_perform (multi, &running) != CURLM_OK)
                break;
            if (running == 0)
                break;
            if (options.abort != nullptr && options.abort->load())
            {
                aborted = true;
                break;
            }
            // Sleeps until a socket is ready, but at most 50 ms, so a silent server cannot hold up
            // an abort for longer.
            curl_multi_poll (multi, nullptr, 0, 50, nullptr);
        }
        // This value stands if the loop ended before libcurl reported the transfer as done.
        CURLcode result = CURLE_ABORTED_BY_CALLBACK;
        if (!aborted)
        {
            int left = 0;
            while (auto* message = curl_multi_info_read (multi, &left))
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
        }
        // CURLE_OK speaks of the transfer, not of the answer: a 404 or 500 is completed too, and
        // the caller tells them apart by status.
        if (result == CURLE_OK)
        {
            reply.completed = true;
            curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &reply.status);
        }
        else
        {
            reply.error = aborted ? "abandoned" : curl_easy_strerror (result);
            reply.body.clear();
        }
        curl_multi_remove_handle (multi, easy);
        curl_multi_cleanup (multi);
        curl_slist_free_all (headers);
        return reply;
    }

    bool refuse (const std::string& url, Http_reply& reply)
    {
        std::string reason;
        if (may_send_to (url, reason))
            return false;
        reply.refused = true;
        reply.error = reason;
        return true;
    }
} // namespace

Http_reply post_multipart (const std::string& url, const std::vector<Form_part>& parts, const Http_options& options)
{
    Http_reply reply;
    if (refuse (url, reply))
        return reply;
    CURL* easy = curl_easy_init();
    curl_mime* form = curl_mime_init (easy);
    for (const auto& part : parts)
    {
        auto* field = curl_mime_addpart (form);
        curl_mime_name (field, part.name.c_str());
        // The explicit size lets data with zero bytes in it go out whole.
        curl_mime_data (field, part.data.data(), part.data.size());
        if (!part.file_name.empty())
            curl_mime_filename (field, part.file_name.c_str());
        if (!part.content_type.empty())
            curl_mime_type (field, part.content_type.c_str());
    }
    curl_easy_setopt (easy, CURLOPT_MIMEPOST, form);
    reply = perform (easy, url, options);
    curl_mime_free (form);
    curl_easy_cleanup (easy);
    return reply;
}

Http_reply post_form (const std::string& url,
                      const std::vector<std::pair<std::string, std::string>>& fields,
                      const Http_options& options)
{
    Http_reply reply;
    if (refuse (url, reply))
        return reply;
    CURL* easy = curl_easy_init();
    std::string body;
    for (const auto& [name, value] : fields)
    {
        // Escaping keeps '&' and '=' inside a value from splitting it: the fields a="x y" and
        // b="1&2" become a=x%20y&b=1%262.
        char* escaped_name = curl_easy_escape (easy, name.data(), static_cast<int> (name.size()));
        char* escaped_value = curl_easy_escape (easy, value.data(), static_cast<int> (value.size()));
        if (!body.empty())
            body.push_back ('&');
        body.append (escaped_name).append ("=").append (escaped_value);
        curl_free (escaped_name);
        curl_free (escaped_value);
    }
    curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE, static_cast<long> (body.size()));
    // libcurl keeps this pointer without copying the text, so body must not change or go away
    // before perform returns.
    curl_easy_setopt (easy, CURLOPT_POSTFIELDS, body.c_str());
    reply = perform (easy, url, options);
    curl_easy_cleanup (easy);
    return reply;
}
} // namespace diagnostics
