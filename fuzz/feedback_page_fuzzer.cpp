// The feedback page takes the user's name and e-mail and the server's event id: split the
// bytes into those three and check that none of their markup characters reaches the page
// unescaped, and that only an id an upload takes names a page.
#include "sentry_juce/Crash_record.h"
#include "sentry_juce/Feedback_page.h"
#include "sentry_juce/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// Markup characters, with "&" counted only where it starts no escape of ours.
int markup_count (const juce::String& text)
{
    const auto page = text.toStdString();
    int count = 0;
    for (std::size_t i = 0; i < page.size(); ++i)
    {
        const auto c = page[i];
        if (c == '<' || c == '>' || c == '"' || c == '\'')
            ++count;
        else if (c == '&')
        {
            const auto escape = [&] (const char* name) { return page.compare (i + 1, std::strlen (name), name) == 0; };
            if (!escape ("amp;") && !escape ("lt;") && !escape ("gt;") && !escape ("quot;") && !escape ("#39;"))
                ++count;
        }
    }
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = diagnostics::text_of_bytes (data, size);
    juce::StringArray parts;
    parts.addTokens (text, "\n", "");
    while (parts.size() < 3)
        parts.add ({});

    diagnostics::Feedback_page_values values;
    values.event_id = parts[2];
    values.dsn = "http://k@127.0.0.1:18080/42";
    values.organisation = "korvalis";
    values.project = "orvnremote";
    values.user_name = parts[0];
    values.user_email = parts[1];
    values.program_name = "ORVNRemote";

    const auto page = diagnostics::make_feedback_page (values);
    if (page.has_value() != diagnostics::is_uuid (parts[2]))
        __builtin_trap();
    if (!page)
        return 0;
    auto plain = values;
    plain.user_name = {};
    plain.user_email = {};
    const auto reference = diagnostics::make_feedback_page (plain);
    if (!reference || markup_count (*page) != markup_count (*reference))
        __builtin_trap();
    return 0;
}
