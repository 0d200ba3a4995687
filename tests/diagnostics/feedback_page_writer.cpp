// Writes the remote program's feedback page for the browser test:
//   feedback_page_writer <page.html> <event id> <dsn> <name> <email>
#include "sentry_juce/Feedback_page.h"

#include <cstdio>

// Exits with 2 for a wrong number of arguments, 1 when the page cannot be made or written, and 0
// once it is written.
int main (int argc, char** argv)
{
    // Five arguments and the program's own name.
    if (argc != 6)
    {
        std::fprintf (stderr, "usage: %s <page.html> <event id> <dsn> <name> <email>\n", argv[0]);
        return 2;
    }
    diagnostics::Feedback_page_values values;
    // Decoded as UTF-8, as are the name, email and path, so accented letters survive.
    values.event_id = juce::String::fromUTF8 (argv[2]);
    values.dsn = argv[3];
    values.organisation = "korvalis";
    values.project = "orvnremote";
    values.user_name = juce::String::fromUTF8 (argv[4]);
    values.user_email = juce::String::fromUTF8 (argv[5]);
    values.program_name = "ORVNRemote";
    const auto page = diagnostics::make_feedback_page (values);
    if (!page)
    {
        std::fprintf (stderr, "no page for these values\n");
        return 1;
    }
    const auto problem = diagnostics::write_feedback_page (juce::File (juce::String::fromUTF8 (argv[1])), *page);
    // An empty text means the page was written; otherwise it holds the reason.
    if (!problem.empty())
    {
        std::fprintf (stderr, "%s\n", problem.c_str());
        return 1;
    }
    return 0;
}
