#pragma once

#include "Dsn.h"
#include "Http_client.h"

#include <array>
#include <optional>

#include <juce_core/juce_core.h>

namespace diagnostics
{
// The user-feedback endpoint of a crash-report address, with its port and path prefix:
// "<scheme>://<host>:<port>/<prefix>api/0/projects/<organisation>/<project>/user-feedback/".
std::string feedback_address (const Dsn& dsn, const juce::String& organisation, const juce::String& project);

// The address without a secret key ("https://public:secret@host/1" -> "https://public@host/1"):
// the form in which it may be shown or handed to a page.
std::string dsn_without_secret (const std::string& dsn);

struct Feedback_form
{
    juce::String event_id; // sent without dashes
    juce::String name;
    juce::String email;
    juce::String comments;
};

// Posts the form to the feedback endpoint with "Authorization: DSN <dsn>". Logs the
// reply's status and length, never its body (it echoes the user's entries) nor the address.
Http_reply post_feedback (const std::string& dsn,
                          const juce::String& organisation,
                          const juce::String& project,
                          const Feedback_form& form,
                          Http_options http);

// The fields the server may mark, in the form's order.
inline constexpr std::array<const char*, 3> feedback_fields{"name", "email", "comments"};

// What a feedback reply tells the user: the subtitle and, per field, the server's message
// when it marked the field.
struct Feedback_verdict
{
    juce::String subtitle;
    bool subtitle_is_error = false;
    std::array<std::optional<juce::String>, 3> field_errors;
};

juce::String feedback_initial_subtitle();
Feedback_verdict read_feedback_reply (const juce::String& body);
} // namespace diagnostics
