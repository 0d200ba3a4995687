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

    // Where the template's script starts and ends, so that a placeholder knows its context.
    bool inside_script (const juce::String& page_template, int position)
    {
        const auto opened = page_template.substring (0, position).lastIndexOfIgnoreCase ("<script");
        const auto closed = page_template.substring (0, position).lastIndexOfIgnoreCase ("</script");
        return opened >= 0 && opened > closed;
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
    const juce::StringPairArray replacements = [&]
    {
        juce::StringPairArray pairs;
        pairs.set ("{event_id}", values.event_id);
        pairs.set ("{url}", juce::String (feedback_address (*dsn, values.organisation, values.project)));
        pairs.set ("{dsn}", juce::String (dsn_without_secret (values.dsn)));
        pairs.set ("{name}", values.user_name);
        pairs.set ("{email}", values.user_email);
        pairs.set ("{project_name}", values.program_name);
        return pairs;
    }();

    // One pass: a value that holds a placeholder's name is not filled in again.
    juce::String page;
    int position = 0;
    for (;;)
    {
        const auto open = page_template.indexOfChar (position, '{');
        if (open < 0)
            break;
        const auto close = page_template.indexOfChar (open, '}');
        if (close < 0)
            break;
        const auto name = page_template.substring (open, close + 1);
        page << page_template.substring (position, open);
        if (replacements.containsKey (name))
        {
            const auto value = replacements[name];
            page << (inside_script (page_template, open) ? script_escaped (value) : html_escaped (value));
            position = close + 1;
        }
        else
        {
            page << "{";
            position = open + 1;
        }
    }
    page << page_template.substring (position);
    return page;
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
