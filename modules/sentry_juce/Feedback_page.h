#pragma once

#include <optional>
#include <string>

#include <juce_core/juce_core.h>

namespace diagnostics
{
// The feedback page the remote program opens in the browser after an upload: the embedded
// template with the event, the user's name and e-mail and the feedback endpoint filled in.
struct Feedback_page_values
{
    juce::String event_id; // as the server gave it, dashes kept
    std::string dsn;
    juce::String organisation;
    juce::String project;
    juce::String user_name;
    juce::String user_email;
    juce::String program_name;
};

// Text for the page's markup, and for a double-quoted string inside its script.
juce::String html_escaped (const juce::String& text);
juce::String script_escaped (const juce::String& text);

// The page, or nothing when the event id is not one an upload takes (a UUID) or the
// address is not valid. Placeholders are filled in one pass, escaped for where they stand;
// the address goes in without its secret key.
std::optional<juce::String> make_feedback_page (const juce::String& page_template, const Feedback_page_values& values);
std::optional<juce::String> make_feedback_page (const Feedback_page_values& values);
juce::String feedback_page_template();

// "<folder>/UserFeedBackDialog_<event id>.html"; nothing for an id that is no UUID.
std::optional<juce::File> feedback_page_file (const juce::File& folder, const juce::String& event_id);

// Writes the page as UTF-8 without a byte-order mark, every line ended by CR LF, readable
// by the user alone, replacing the file whole. Returns the reason when it could not.
std::string write_feedback_page (const juce::File& file, const juce::String& page);
} // namespace diagnostics
