#pragma once

#include <optional>
#include <string>

namespace diagnostics
{
// A crash-report address: "<scheme>://<public key>[:<secret>]@<host>[:<port>]/[<prefix>/]<project>".
struct Dsn
{
    std::string scheme;
    std::string public_key;
    std::string host;
    int port = 0;            // written out always: 443 for https, 80 for http when the address names none
    std::string path_prefix; // "" or "sub/"
    std::string project;

    std::string minidump_endpoint() const;
};

// Nothing for a text that is not such an address (missing key, host or project, another
// scheme, a bad port).
std::optional<Dsn> parse_dsn (const std::string& text);

// Whether data may be sent to the address at all: https anywhere (the certificate is
// checked), plain http only to this machine (127.0.0.0/8 or ::1). Gives the reason when not.
bool may_send_to (const std::string& url, std::string& reason);
} // namespace diagnostics
