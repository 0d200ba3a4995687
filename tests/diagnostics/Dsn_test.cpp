/*
 * Checks two decisions taken on plain strings: whether a text parses as a DSN and which minidump
 * endpoint follows from it, and whether a given URL may be sent to at all. The tests are tables of
 * rows run through one loop each, and they set up no server.
 */
#include "sentry_juce/Dsn.h"

#include <gtest/gtest.h>

using namespace diagnostics;

namespace
{
TEST (Dsn, an_address_gives_the_minidump_endpoint_with_its_port_always_written)
{
    // The last path segment is the project and moves behind "api", while earlier segments stay in
    // front, so /a/b/7/ becomes /a/b/api/7/minidump/. A missing port is written as 443 for https
    // and 80 for http, and the secret after the key is left out.
    const std::pair<const char*, const char*> cases[] = {
        {"http://PUBKEY@127.0.0.1:5000/42", "http://127.0.0.1:5000/api/42/minidump/?sentry_key=PUBKEY"},
        {"https://k@h/7", "https://h:443/api/7/minidump/?sentry_key=k"},
        {"http://k@h/7", "http://h:80/api/7/minidump/?sentry_key=k"},
        {"https://k@h:9000/sub/7", "https://h:9000/sub/api/7/minidump/?sentry_key=k"},
        {"https://k:secret@h/a/b/7/", "https://h:443/a/b/api/7/minidump/?sentry_key=k"},
        {"http://k@[::1]:8080/3", "http://[::1]:8080/api/3/minidump/?sentry_key=k"},
    };
    for (const auto& [text, endpoint] : cases)
    {
        const auto dsn = parse_dsn (text);
        // Has to stop the test, since reading an empty optional below is undefined.
        ASSERT_TRUE (dsn.has_value()) << text;
        EXPECT_EQ (dsn->minidump_endpoint(), endpoint);
    }
}

TEST (Dsn, a_text_that_is_not_such_an_address_is_refused)
{
    for (const char* text : {"",
                             "h/7",
                             "ftp://k@h/7",
                             "https://h/7",
                             "https://k@h/",
                             "https://k@h",
                             "https://k@h:99999/7",
                             "https://k@h:x/7",
                             "https://k y@h/7",
                             "https://k@h/7?x=1",
                             "https://k@h?/7"})
        EXPECT_FALSE (parse_dsn (text).has_value()) << text;
}

TEST (Dsn, plain_http_goes_only_to_this_machine_and_https_anywhere)
{
    // Plain http needs a numeric loopback address, and 2130706433 is 127 * 16777216 + 1.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/api/1/", true},
        {"http://127.0.0.1:1/x", true},
        {"http://127.5.6.7/x", true},
        {"http://[::1]:8/x", true},
        {"http://192.0.2.1/1", false},
        {"http://localhost/x", false},
        {"http://127.0.0.1.example.org/x", false},
        {"http://2130706433/x", true}, // the numeric form of 127.0.0.1, as the connection reads it
        {"http://127.0.0.256/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"not an address", false},
    };
    for (const auto& [url, allowed] : cases)
    {
        // Fresh for each row, so a reason left by an earlier refusal cannot satisfy a later one.
        std::string reason;
        EXPECT_EQ (may_send_to (url, reason), allowed) << url;
        EXPECT_EQ (reason.empty(), allowed) << url;
    }
}
} // namespace
