#include "Dsn.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>

namespace diagnostics
{
namespace
{
    bool all_of (const std::string& text, int (*test) (int))
    {
        return !text.empty() && std::all_of (text.begin(),
                                             text.end(),
                                             [test] (char c) { return test (static_cast<unsigned char> (c)) != 0; });
    }

    bool is_loopback (std::string host)
    {
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr (1, host.size() - 2);
        if (host == "::1")
            return true;
        // A dotted IPv4 literal 127.a.b.c, each part 0..255.
        int parts = 0, value = -1, first = -1;
        for (std::size_t i = 0; i <= host.size(); ++i)
        {
            if (i == host.size() || host[i] == '.')
            {
                if (value < 0 || value > 255)
                    return false;
                if (parts == 0)
                    first = value;
                ++parts;
                value = -1;
            }
            else if (std::isdigit (static_cast<unsigned char> (host[i])) != 0)
                value = (value < 0 ? 0 : value * 10) + (host[i] - '0');
            else
                return false;
            if (value > 255)
                return false;
        }
        return parts == 4 && first == 127;
    }
} // namespace

std::string Dsn::minidump_endpoint() const
{
    return scheme + "://" + host + ":" + std::to_string (port) + "/" + path_prefix + "api/" + project +
           "/minidump/?sentry_key=" + public_key;
}

std::optional<Dsn> parse_dsn (const std::string& text)
{
    Dsn dsn;
    const auto scheme_end = text.find ("://");
    if (scheme_end == std::string::npos)
        return std::nullopt;
    dsn.scheme = text.substr (0, scheme_end);
    if (dsn.scheme != "https" && dsn.scheme != "http")
        return std::nullopt;
    auto rest = text.substr (scheme_end + 3);
    const auto at = rest.find ('@');
    const auto slash = rest.find ('/');
    if (at == std::string::npos || slash == std::string::npos || at > slash)
        return std::nullopt;
    dsn.public_key = rest.substr (0, at).substr (0, rest.substr (0, at).find (':'));
    if (!all_of (dsn.public_key, isalnum))
        return std::nullopt;

    auto authority = rest.substr (at + 1, slash - at - 1);
    const auto closing = authority.rfind (']');
    const auto colon = authority.rfind (':');
    if (colon != std::string::npos && (closing == std::string::npos || colon > closing))
    {
        const auto port = authority.substr (colon + 1);
        if (!all_of (port, isdigit) || port.size() > 5 || std::stoi (port) < 1 || std::stoi (port) > 65535)
            return std::nullopt;
        dsn.port = std::stoi (port);
        authority.resize (colon);
    }
    else
        dsn.port = dsn.scheme == "https" ? 443 : 80;
    dsn.host = authority;
    if (dsn.host.empty() || !std::all_of (dsn.host.begin(),
                                          dsn.host.end(),
                                          [] (char c)
                                          {
                                              return std::isalnum (static_cast<unsigned char> (c)) != 0 ||
                                                     std::string_view ("-.[]:").find (c) != std::string_view::npos;
                                          }))
        return std::nullopt;

    auto path = rest.substr (slash + 1);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const auto last = path.rfind ('/');
    dsn.project = last == std::string::npos ? path : path.substr (last + 1);
    dsn.path_prefix = last == std::string::npos ? "" : path.substr (0, last + 1);
    if (!all_of (dsn.project, isalnum) || !std::all_of (dsn.path_prefix.begin(),
                                                        dsn.path_prefix.end(),
                                                        [] (char c)
                                                        {
                                                            return std::isalnum (static_cast<unsigned char> (c)) != 0 ||
                                                                   std::string_view ("-._/").find (c) !=
                                                                       std::string_view::npos;
                                                        }))
        return std::nullopt;
    return dsn;
}

bool may_send_to (const std::string& url, std::string& reason)
{
    CURLU* parsed = curl_url();
    char* scheme = nullptr;
    char* host = nullptr;
    bool allowed = false;
    if (curl_url_set (parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get (parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
        curl_url_get (parsed, CURLUPART_HOST, &host, 0) != CURLUE_OK)
        reason = "not an address";
    else if (std::string (scheme) == "https")
        allowed = true;
    else if (std::string (scheme) != "http")
        reason = "scheme " + std::string (scheme) + " is not allowed";
    else if (is_loopback (host))
        allowed = true;
    else
        reason = "plain http is only allowed to this machine";
    curl_free (scheme);
    curl_free (host);
    curl_url_cleanup (parsed);
    return allowed;
}
} // namespace diagnostics
