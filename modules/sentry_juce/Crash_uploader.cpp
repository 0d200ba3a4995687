#include "Crash_uploader.h"

#include "Crash_event.h"
#include "Crash_record.h"
#include "Dsn.h"
#include "Json_reply.h"
#include "Minidump_reader.h"
#include "Uuid.h"
#include "zk_utils/Regular_file.h"

namespace diagnostics
{
namespace
{
    // A minidump and a log are a few megabytes at most (the log is capped at ten).
    constexpr std::size_t max_record_file_bytes = 64u << 20;

    void log (const juce::String& line)
    {
        juce::Logger::writeToLog (line);
    }

    void remove (const Crash_record& record)
    {
        record.dump.deleteFile();
        record.info.deleteFile();
    }

    std::string bytes_of (const juce::File& file, bool& ok)
    {
        // A record's files are the handler's, but a link or a FIFO in their place must not block.
        auto read = zk::read_regular_file (file, max_record_file_bytes);
        ok = read.failure.empty();
        return std::move (read.bytes);
    }

    Crash_send_result send (const Crash_record& record,
                            const Crash_info& info,
                            const std::string& dump,
                            const Dsn& dsn,
                            const Http_options& http,
                            const Personal_data_filter& personal)
    {
        bool have_log = false;
        const auto log_file = juce::File::isAbsolutePath (info.log_path) ? juce::File (info.log_path) : juce::File();
        const auto log_bytes =
            personal.filter (log_file != juce::File() ? bytes_of (log_file, have_log) : std::string());
        // The dump's paths were filtered when it was written; this catches what its raw
        // stack memory may hold.
        auto shown_dump = dump;
        personal.mask (shown_dump.data(), shown_dump.size());

        Crash_event_facts facts;
        facts.event_id = record.id().removeCharacters ("-");
        facts.timestamp = info.time;
        facts.release = info.release;
        facts.environment = info.environment;
        facts.transaction = info.transaction;
        facts.log_text = text_of_bytes (log_bytes.data(), log_bytes.size());
        const auto event = personal.filter (juce::JSON::parse (make_crash_event (facts)));

        std::vector<Form_part> parts;
        parts.push_back ({"sentry", {}, {}, juce::JSON::toString (event, true).toStdString()});
        parts.push_back ({"upload_file_minidump", "upload_file_minidump", "application/octet-stream", shown_dump});
        if (have_log)
        {
            const auto name = log_file.getFileName().toStdString();
            log ("Attaching: " + log_file.getFullPathName());
            parts.push_back ({name, name, "application/octet-stream", log_bytes});
        }

        Crash_send_result result;
        const auto endpoint = dsn.minidump_endpoint();
        const auto reply = post_multipart (endpoint, parts, http);
        if (reply.refused || !reply.completed)
        {
            result.failure = juce::String (reply.error);
            log ("Crash report " + record.id() + " not sent: " + result.failure);
            return result;
        }
        const auto body = text_of_bytes (reply.body.data(), reply.body.size());
        const auto event_id = event_id_of_reply (body);
        if (reply.status < 200 || reply.status > 299 || event_id.isEmpty())
        {
            // The body may be a whole error page: its size says enough.
            const bool accepted = reply.status >= 200 && reply.status <= 299;
            result.failure = "status " + juce::String (reply.status) + (accepted ? " without an event id" : "");
            log ("Crash report " + record.id() + " not taken: status " + juce::String (reply.status) + ", " +
                 juce::String (static_cast<juce::int64> (reply.body.size())) + " bytes");
            return result;
        }
        log ("event id:" + event_id);
        result.taken = true;
        result.event_id = event_id;
        return result;
    }

    struct Readable_record
    {
        Crash_info info;
        std::string dump;
    };

    // Nothing for a record whose side file or dump cannot be read or is broken.
    std::optional<Readable_record> read_record (const Crash_record& record)
    {
        bool info_read = false;
        const auto info_bytes = bytes_of (record.info, info_read);
        auto info = info_read ? read_crash_info (info_bytes.data(), info_bytes.size()) : std::nullopt;
        bool dump_read = false;
        auto dump = bytes_of (record.dump, dump_read);
        if (!info || !dump_read ||
            !read_minidump (reinterpret_cast<const std::uint8_t*> (dump.data()), dump.size()).has_value())
            return std::nullopt;
        return Readable_record{*info, std::move (dump)};
    }

    Crash_send_result send_counted (const Crash_record& record,
                                    Readable_record& readable,
                                    const Dsn& dsn,
                                    const Http_options& http,
                                    const Personal_data_filter& personal)
    {
        // Counted before sending, so a run that dies while uploading still uses an attempt.
        ++readable.info.attempts;
        if (!record.info.replaceWithText (format_crash_info (readable.info)))
            return {false, {}, "the crash record cannot be updated"};
        auto result = send (record, readable.info, readable.dump, dsn, http, personal);
        if (result.taken)
            remove (record);
        return result;
    }
} // namespace

juce::String event_id_of_reply (const juce::String& body)
{
    const auto text = body.trim();
    if (is_uuid (text))
        return text;
    const auto parsed = parse_json_reply (text);
    if (parsed.isObject())
    {
        const auto id = parsed.getProperty ("id", {});
        if (id.isString() && is_uuid (id.toString()))
            return id.toString();
    }
    return {};
}

Crash_send_result send_crash_record (const Crash_record& record,
                                     const std::string& dsn_text,
                                     const Http_options& http,
                                     const Personal_data_filter& personal)
{
    const auto dsn = parse_dsn (dsn_text);
    if (!dsn)
        return {false, {}, "no valid crash-report address"};
    auto readable = read_record (record);
    if (!readable)
    {
        log ("Crash record " + record.id() + " is broken and was removed");
        remove (record);
        return {false, {}, "the crash record is broken"};
    }
    return send_counted (record, *readable, *dsn, http, personal);
}

void remove_unsent_crash_record (const Crash_record& record)
{
    log ("Crash record " + record.id() + " removed unsent, as chosen");
    remove (record);
}

Crash_records_outcome process_crash_records (const juce::File& folder, const Crash_upload_settings& settings)
{
    Crash_records_outcome outcome;
    for (const auto& partial : folder.findChildFiles (juce::File::findFiles, false, "*.part"))
        partial.deleteFile();

    const auto records = list_crash_records (folder);
    std::optional<Dsn> dsn;
    if (!settings.dsn.empty())
    {
        dsn = parse_dsn (settings.dsn);
        if (!dsn)
            log ("The crash-report address is not valid; crash reports are kept");
    }

    for (int i = 0; i < records.size(); ++i)
    {
        const auto& record = records.getReference (i);
        if (i >= settings.kept_records)
        {
            log ("Crash record " + record.id() + " removed: only the " + juce::String (settings.kept_records) +
                 " newest are kept");
            remove (record);
            continue;
        }

        auto readable = read_record (record);
        if (!readable)
        {
            log ("Crash record " + record.id() + " is broken and was removed");
            remove (record);
            continue;
        }

        if (settings.consent == Crash_upload_consent::never)
        {
            remove_unsent_crash_record (record);
            continue;
        }
        if (settings.consent == Crash_upload_consent::ask || !dsn)
        {
            outcome.kept.add (record);
            continue;
        }
        if (readable->info.attempts >= settings.max_attempts)
        {
            log ("Crash record " + record.id() + " removed after " + juce::String (readable->info.attempts) +
                 " failed uploads");
            remove (record);
            continue;
        }
        if (const auto result = send_counted (record, *readable, *dsn, settings.http, settings.personal); result.taken)
            outcome.taken_event_ids.add (result.event_id);
    }
    return outcome;
}
} // namespace diagnostics
