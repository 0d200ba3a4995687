#pragma once

#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace orvn_test
{
// The names a report must not carry: the user's logon and full name from the password
// database and the machine's host name.
inline std::vector<std::string> personal_names()
{
    std::vector<std::string> names;
    if (const auto* entry = getpwuid (getuid()))
    {
        names.emplace_back (entry->pw_name != nullptr ? entry->pw_name : "");
        const std::string gecos = entry->pw_gecos != nullptr ? entry->pw_gecos : "";
        names.push_back (gecos.substr (0, gecos.find (',')));
    }
    char host[256] = {};
    if (gethostname (host, sizeof (host) - 1) == 0)
        names.emplace_back (host);
    std::erase_if (names, [] (const std::string& name) { return name.empty(); });
    return names;
}
} // namespace orvn_test
