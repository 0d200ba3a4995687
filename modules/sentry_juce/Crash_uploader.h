#pragma once

#include "Consent.h"
#include "Crash_record.h"
#include "Http_client.h"
#include "Personal_data_filter.h"

#include <juce_core/juce_core.h>

namespace diagnostics
{
// What happens to the crash records of earlier runs, at the next start: with consent
// "always" and an address each record is posted to the address's minidump endpoint and
// deleted once the server has taken it (a 2xx reply that holds an event id); "never"
// deletes the records unsent; "ask" keeps them for the user. A record is tried once per
// start and at most `max_attempts` times; only the `kept_records` newest are kept. Broken
// records are deleted. Nothing sent names the user: `personal` filters the event, the log
// and the dump.
struct Crash_upload_settings
{
    std::string dsn;
    Crash_upload_consent consent = Crash_upload_consent::ask;
    Http_options http;
    Personal_data_filter personal = Personal_data_filter::of_this_user();
    int max_attempts = 5;
    int kept_records = 10;
};

struct Crash_records_outcome
{
    juce::StringArray taken_event_ids; // "always": the ids the server gave, newest record first
    juce::Array<Crash_record> kept;    // "ask": the whole records left for the user, newest first
};

Crash_records_outcome process_crash_records (const juce::File& folder, const Crash_upload_settings& settings);

struct Crash_send_result
{
    bool taken = false;
    juce::String event_id; // as the server gave it, when taken
    juce::String failure;  // why not, for the user: a status or a connection error
};

// Sends one record, as process_crash_records does with "always": the attempt is counted
// first, and the record is deleted once taken. Blocks; any thread.
Crash_send_result send_crash_record (const Crash_record& record,
                                     const std::string& dsn,
                                     const Http_options& http,
                                     const Personal_data_filter& personal = Personal_data_filter::of_this_user());

// Deletes a record the user chose not to send, and logs so.
void remove_unsent_crash_record (const Crash_record& record);

// The event id of a reply body: a UUID, with dashes or without, bare or as the "id" of a
// JSON object; empty when the body holds none.
juce::String event_id_of_reply (const juce::String& body);
} // namespace diagnostics
