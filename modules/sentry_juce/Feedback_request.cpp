#include "Feedback_request.h"

#include "Crash_record.h"
#include "Json_reply.h"

namespace diagnostics
{
std::string feedback_address (const Dsn& dsn, const juce::String& organisation, const juce::String& project)
{
    return dsn.scheme + "://" + dsn.host + ":" + std::to_string (dsn.port) + "/" + dsn.path_prefix + "api/0/projects/" +
           organisation.toStdString() + "/" + project.toStdString() + "/user-feedback/";
}

std::string dsn_without_secret (const std::string& dsn)
{
    const auto scheme_end = dsn.find ("://");
    if (scheme_end == std::string::npos)
        return dsn;
    const auto at = dsn.find ('@', scheme_end + 3);
    const auto colon = dsn.find (':', scheme_end + 3);
    if (at == std::string::npos || colon == std::string::npos || colon > at)
        return dsn;
    return dsn.substr (0, colon) + dsn.substr (at);
}

Http_reply post_feedback (const std::string& dsn_text,
                          const juce::String& organisation,
                          const juce::String& project,
                          const Feedback_form& form,
                          Http_options http)
{
    const auto dsn = parse_dsn (dsn_text);
    if (!dsn)
    {
        Http_reply reply;
        reply.refused = true;
        reply.error = "no valid crash-report address";
        juce::Logger::writeToLog ("Feedback not sent: " + juce::String (reply.error));
        return reply;
    }
    http.headers.push_back ("Authorization: DSN " + dsn_text);
    const auto reply = post_form (feedback_address (*dsn, organisation, project),
                                  {{"event_id", form.event_id.removeCharacters ("-").toStdString()},
                                   {"name", form.name.toStdString()},
                                   {"email", form.email.toStdString()},
                                   {"comments", form.comments.toStdString()}},
                                  http);
    if (reply.completed)
        juce::Logger::writeToLog ("Feedback sent: status " + juce::String (reply.status) + ", " +
                                  juce::String (static_cast<juce::int64> (reply.body.size())) + " bytes");
    else
        juce::Logger::writeToLog ("Feedback not sent: " + juce::String (reply.error));
    return reply;
}

juce::String feedback_initial_subtitle()
{
    return juce::translate ("Please help us solve the problem by telling us what happened.");
}

Feedback_verdict read_feedback_reply (const juce::String& body)
{
    Feedback_verdict verdict;
    const auto parsed = parse_json_reply (body);
    // The framework counts an array as an object too.
    if (parsed.getDynamicObject() == nullptr)
    {
        verdict.subtitle = juce::translate ("Server Error. Unexpected Response: ") + body;
        verdict.subtitle_is_error = true;
        return verdict;
    }

    bool any_field = false;
    for (std::size_t i = 0; i < feedback_fields.size(); ++i)
    {
        const auto property = parsed.getProperty (feedback_fields[i], {});
        if (const auto* messages = property.getArray())
        {
            verdict.field_errors[i] = messages->isEmpty() ? juce::String() : messages->getReference (0).toString();
            any_field = true;
        }
    }
    const auto detail = parsed.getProperty ("detail", {});
    const auto issue = parsed.getProperty ("issue", {});
    const auto short_id = issue.isObject() ? issue.getProperty ("shortId", {}) : juce::var();

    if (any_field || detail.isString())
    {
        verdict.subtitle = detail.isString() ? juce::translate ("Error: ") + detail.toString()
                                             : juce::translate ("Please correct the errors below.");
        verdict.subtitle_is_error = true;
    }
    else if (short_id.isString())
        verdict.subtitle = juce::translate ("Thanks! Your issue has the ID {shortId}. We'll take care of it ASAP. You "
                                            "can update your feedback or close this window.")
                               .replace ("{shortId}", short_id.toString());
    else
        verdict.subtitle = feedback_initial_subtitle();
    return verdict;
}
} // namespace diagnostics
