#include "Http_stand_in.h"
#include "Log_capture.h"

#include "sentry_juce/Feedback_request.h"

#include <gmock/gmock.h>

using namespace diagnostics;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
TEST (Feedback_request, the_feedback_address_keeps_the_port_and_path_prefix_of_the_crash_report_address)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://k@127.0.0.1:18080/42", "http://127.0.0.1:18080/api/0/projects/korvalis/orvn/user-feedback/"},
        {"https://k@h:9000/sub/7", "https://h:9000/sub/api/0/projects/korvalis/orvn/user-feedback/"},
        {"https://k:secret@h/a/b/7", "https://h:443/a/b/api/0/projects/korvalis/orvn/user-feedback/"},
    };
    for (const auto& [text, address] : cases)
    {
        const auto dsn = parse_dsn (text);
        ASSERT_TRUE (dsn.has_value()) << text;
        EXPECT_EQ (feedback_address (*dsn, "korvalis", "orvn"), address);
    }
}

TEST (Feedback_request, the_secret_key_is_cut_from_an_address_and_nothing_else)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://k:secret@h/7", "https://k@h/7"},
        {"https://k@h:9000/7", "https://k@h:9000/7"},
        {"http://k:s@127.0.0.1:5/sub/1", "http://k@127.0.0.1:5/sub/1"},
        {"no address", "no address"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (dsn_without_secret (text), expected) << text;
}

struct Reply_case
{
    const char* body;
    const char* subtitle;
    bool error;
    std::array<const char*, 3> fields; // null: the field is not marked
};

TEST (Feedback_request, a_reply_becomes_the_subtitle_and_the_field_errors_it_names)
{
    const Reply_case cases[] = {
        {R"({"email":["Enter a valid e-mail address."]})",
         "Please correct the errors below.",
         true,
         {nullptr, "Enter a valid e-mail address.", nullptr}},
        {R"({"name":[],"comments":["Too short.","Other"]})",
         "Please correct the errors below.",
         true,
         {"", nullptr, "Too short."}},
        {R"({"detail":"Slow down"})", "Error: Slow down", true, {nullptr, nullptr, nullptr}},
        {R"({"issue":{"shortId":"ORVN-7"}})",
         "Thanks! Your issue has the ID ORVN-7. We'll take care of it ASAP. You can update your feedback or close "
         "this window.",
         false,
         {nullptr, nullptr, nullptr}},
        {R"({"issue":{"shortId":7}})",
         "Please help us solve the problem by telling us what happened.",
         false,
         {nullptr, nullptr, nullptr}},
        {"{}", "Please help us solve the problem by telling us what happened.", false, {nullptr, nullptr, nullptr}},
        {"<html>502 Bad Gateway</html>",
         "Server Error. Unexpected Response: <html>502 Bad Gateway</html>",
         true,
         {nullptr, nullptr, nullptr}},
        {"", "Server Error. Unexpected Response: ", true, {nullptr, nullptr, nullptr}},
        {"[1,2]", "Server Error. Unexpected Response: [1,2]", true, {nullptr, nullptr, nullptr}},
    };
    for (const auto& each : cases)
    {
        const auto verdict = read_feedback_reply (each.body);
        EXPECT_EQ (verdict.subtitle, juce::String (each.subtitle)) << each.body;
        EXPECT_EQ (verdict.subtitle_is_error, each.error) << each.body;
        for (std::size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ (verdict.field_errors[i].has_value(), each.fields[i] != nullptr) << each.body << " " << i;
            if (each.fields[i] != nullptr && verdict.field_errors[i].has_value())
            {
                EXPECT_EQ (*verdict.field_errors[i], juce::String (each.fields[i])) << each.body;
            }
        }
    }
}

TEST (Feedback_request, the_form_goes_in_order_with_the_id_without_dashes_and_the_dsn_header)
{
    orvn_test::Http_stand_in server;
    orvn_test::Log_capture log;
    server.queue ({200, R"({"issue":{"shortId":"ORVN-7"}})"});
    const auto dsn = "http://PUBKEY@127.0.0.1:" + std::to_string (server.port()) + "/42";
    const Feedback_form form{
        "fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3", "Ann Example", "a@b.c", "It stopped & went <quiet>"};

    const auto reply = post_feedback (dsn, "korvalis", "orvn", form, {});

    ASSERT_TRUE (reply.completed);
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/api/0/projects/korvalis/orvn/user-feedback/");
    EXPECT_EQ (requests[0].content_type, "application/x-www-form-urlencoded");
    EXPECT_EQ (requests[0].authorization, "DSN " + dsn);
    EXPECT_EQ (requests[0].body,
               "event_id=fc6d8c0c43fc46309d731c2a0bb6e5d3&name=Ann%20Example&email=a%40b.c&comments=It%20stopped%20%26%"
               "20went%20%3Cquiet%3E");
    // The reply echoes the user's entries: only its status and size are logged, and never the address.
    EXPECT_THAT (log.text().toStdString(), HasSubstr ("Feedback sent: status 200, 30 bytes"));
    EXPECT_THAT (log.text().toStdString(), Not (HasSubstr ("ORVN-7")));
    EXPECT_THAT (log.text().toStdString(), Not (HasSubstr ("PUBKEY")));
}

TEST (Feedback_request, a_redirect_is_not_followed_and_plain_http_off_this_machine_is_refused)
{
    orvn_test::Http_stand_in server;
    orvn_test::Log_capture log;
    server.queue ({302, "moved", server.address() + "/elsewhere"});
    const auto dsn = "http://PUBKEY@127.0.0.1:" + std::to_string (server.port()) + "/42";
    const auto reply = post_feedback (dsn, "korvalis", "orvn", {}, {});
    EXPECT_EQ (reply.status, 302);
    EXPECT_EQ (server.request_count(), 1u);

    const auto refused = post_feedback ("http://k@192.0.2.1/1", "korvalis", "orvn", {}, {});
    EXPECT_TRUE (refused.refused);
    EXPECT_THAT (log.text().toStdString(), HasSubstr ("plain http is only allowed to this machine"));
}
} // namespace

namespace
{
TEST (Feedback_request, a_reply_with_an_integer_too_long_for_the_parser_is_an_unexpected_response)
{
    const juce::String body ("[[16666666666666666666666666666,{}]]");
    const auto verdict = read_feedback_reply (body);
    EXPECT_EQ (verdict.subtitle, "Server Error. Unexpected Response: " + body);
    EXPECT_TRUE (verdict.subtitle_is_error);
    EXPECT_EQ (read_feedback_reply (R"({"detail":"id 16666666666666666666666666666"})").subtitle,
               "Error: id 16666666666666666666666666666");
    EXPECT_EQ (read_feedback_reply (R"({"detail":"x","n":123456789012345678})").subtitle, "Error: x");
}
} // namespace

namespace
{
// The framework reads a number's exponent into an int: one of more than 9 digits overflows it.
TEST (Feedback_request, a_reply_with_an_exponent_too_long_for_the_parser_is_an_unexpected_response)
{
    for (const juce::String body :
         {"[[166666E666666666666,{}]]", "[1e-99999999999]", "{\"detail\":\"x\",\"n\":2E+1234567890}"})
    {
        const auto verdict = read_feedback_reply (body);
        EXPECT_EQ (verdict.subtitle, "Server Error. Unexpected Response: " + body);
        EXPECT_TRUE (verdict.subtitle_is_error);
    }
    // Exponents that fit, and an 'e' in strings and words, are read as ever.
    for (const juce::String body : {R"({"detail":"x","n":1.5e308,"m":-2E-123456789,"ok":true,"no":false})",
                                    R"({"detail":"x","e":"1e66666666666666666666"})"})
        EXPECT_EQ (read_feedback_reply (body).subtitle, "Error: x") << body;
}
} // namespace
