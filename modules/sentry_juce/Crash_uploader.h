#pragma once

#include "Consent.h"
#include "Http_client.h"

#include <juce_core/juce_core.h>

namespace diagnostics
{
// What happens to the crash records of earlier runs, at the next start: with consent
// "always" and an address each record is posted to the address's minidump endpoint and
// deleted once the server has taken it (a 2xx reply that holds an event id); "never"
// deletes the records unsent; "ask" keeps them. A record is tried once per start and at
// most `max_attempts` times; only the `kept_records` newest are kept. Broken records are
// deleted.
struct Crash_upload_settings
{
    std::string dsn;
    Crash_upload_consent consent = Crash_upload_consent::ask;
    Http_options http;
    int max_attempts = 5;
    int kept_records = 10;
};

void process_crash_records (const juce::File& folder, const Crash_upload_settings& settings);

// The event id of a reply body: a UUID, with dashes or without, bare or as the "id" of a
// JSON object; empty when the body holds none.
juce::String event_id_of_reply (const juce::String& body);
} // namespace diagnostics
