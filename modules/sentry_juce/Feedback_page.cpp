#include "Feedback_page.h"

#include "Dsn.h"
#include "Feedback_request.h"
#include "Uuid.h"
#include "zk_utils/Atomic_file.h"

#include "Feedback_page_template.h"

namespace diagnostics
{
namespace
{
    juce::String unicode_escape (juce::juce_wchar c)
    {
        return "\\u" + juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4);
    }

    // Whether a position of the template lies inside its script.
    bool inside_script (const std::string& page_template, std::size_t position)
    {
        const auto opened = page_template.rfind ("<script", position);
        const auto closed = page_template.rfind ("</script", position);
        return opened != std::string::npos && (closed == std::string::npos || opened > closed);
    }
} // namespace

juce::String html_escaped (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
        case '&':
            result << "&amp;";
            break;
        case '<':
            result << "&lt;";
            break;
        case '>':
            result << "&gt;";
            break;
        case '"':
            result << "&quot;";
            break;
        case '\'':
            result << "&#39;";
            break;
        default:
            result << juce::String::charToString (c);
        }
    }
    return result;
}

juce::String script_escaped (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\\')
            result << "\\\\";
        else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == 0x2028 || c == 0x2029 ||
                 c == 0x7f)
            result << unicode_escape (c);
        else
            result << juce::String::charToString (c);
    }
    return result;
}

std::optional<juce::String> make_feedback_page (const juce::String& page_template, const Feedback_page_values& values)
{
    const auto dsn = parse_dsn (values.dsn);
    if (!dsn || !is_uuid (values.event_id))
        return std::nullopt;
    const std::pair<std::string, juce::String> replacements[] = {
        {"{event_id}", values.event_id},
        {"{url}", juce::String (feedback_address (*dsn, values.organisation, values.project))},
        {"{dsn}", juce::String (dsn_without_secret (values.dsn))},
        {"{name}", values.user_name},
        {"{email}", values.user_email},
        {"{project_name}", values.program_name},
    };

    // One pass: a value that holds a placeholder's name is not filled in again.
    const auto text = page_template.toStdString();
    std::string page;
    page.reserve (text.size() + 1024);
    std::size_t position = 0;
    for (std::size_t open = 0; open < text.size(); ++open)
    {
        if (text[open] != '{')
            continue;
        for (const auto& [name, value] : replacements)
        {
            if (text.compare (open, name.size(), name) != 0)
                continue;
            page.append (text, position, open - position);
            page += (inside_script (text, open) ? script_escaped (value) : html_escaped (value)).toStdString();
            position = open + name.size();
            break;
        }
    }
    page.append (text, position, std::string::npos);
    return juce::String::fromUTF8 (page.data(), static_cast<int> (page.size()));
}

juce::String feedback_page_template()
{
    return juce::String::fromUTF8 (resource_UserFeedbackDialog_userFeedbackDialog_html,
                                   resource_UserFeedbackDialog_userFeedbackDialog_htmlSize);
}

std::optional<juce::String> make_feedback_page (const Feedback_page_values& values)
{
    return make_feedback_page (feedback_page_template(), values);
}

std::optional<juce::File> feedback_page_file (const juce::File& folder, const juce::String& event_id)
{
    if (!is_uuid (event_id))
        return std::nullopt;
    return folder.getChildFile ("UserFeedBackDialog_" + event_id + ".html");
}

std::string write_feedback_page (const juce::File& file, const juce::String& page)
{
    const auto text = page.replace ("\r\n", "\n").replace ("\r", "\n").replace ("\n", "\r\n");
    const auto bytes = text.toStdString();
    return zk::write_file_atomically (file, bytes.data(), bytes.size(), zk::posix_file_system(), 0600);
}
} // namespace diagnostics
