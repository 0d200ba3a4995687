#include "Crash_uploader.h"

#include "Crash_event.h"
#include "Crash_record.h"
#include "Dsn.h"
#include "Minidump_reader.h"
#include "Uuid.h"

namespace diagnostics
{
namespace
{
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
        juce::MemoryBlock data;
        ok = file.loadFileAsData (data);
        return std::string (static_cast<const char*> (data.getData()), data.getSize());
    }

    bool send (const Crash_record& record,
               const Crash_info& info,
               const std::string& dump,
               const Dsn& dsn,
               const Http_options& http)
    {
        bool have_log = false;
        const auto log_file = juce::File::isAbsolutePath (info.log_path) ? juce::File (info.log_path) : juce::File();
        const auto log_bytes = log_file != juce::File() ? bytes_of (log_file, have_log) : std::string();

        Crash_event_facts facts;
        facts.event_id = record.id().removeCharacters ("-");
        facts.timestamp = info.time;
        facts.release = info.release;
        facts.environment = info.environment;
        facts.transaction = info.transaction;
        facts.log_text = text_of_bytes (log_bytes.data(), log_bytes.size());

        std::vector<Form_part> parts;
        parts.push_back ({"sentry", {}, {}, make_crash_event (facts).toStdString()});
        parts.push_back ({"upload_file_minidump", "upload_file_minidump", "application/octet-stream", dump});
        if (have_log)
        {
            const auto name = log_file.getFileName().toStdString();
            log ("Attaching: " + log_file.getFullPathName());
            parts.push_back ({name, name, "application/octet-stream", log_bytes});
        }

        const auto endpoint = dsn.minidump_endpoint();
        const auto reply = post_multipart (endpoint, parts, http);
        if (reply.refused)
        {
            log ("Crash report " + record.id() + " not sent: " + juce::String (reply.error));
            return false;
        }
        if (!reply.completed)
        {
            log ("Crash report " + record.id() + " not sent: " + juce::String (reply.error));
            return false;
        }
        const auto body = text_of_bytes (reply.body.data(), reply.body.size());
        const auto event_id = event_id_of_reply (body);
        if (reply.status < 200 || reply.status > 299 || event_id.isEmpty())
        {
            // The body may be a whole error page: its size says enough.
            log ("Crash report " + record.id() + " not taken: status " + juce::String (reply.status) + ", " +
                 juce::String (static_cast<juce::int64> (reply.body.size())) + " bytes");
            return false;
        }
        log ("event id:" + event_id);
        return true;
    }
} // namespace

juce::String event_id_of_reply (const juce::String& body)
{
    const auto text = body.trim();
    if (is_uuid (text))
        return text;
    const auto parsed = juce::JSON::parse (text);
    if (parsed.isObject())
    {
        const auto id = parsed.getProperty ("id", {});
        if (id.isString() && is_uuid (id.toString()))
            return id.toString();
    }
    return {};
}

void process_crash_records (const juce::File& folder, const Crash_upload_settings& settings)
{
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

        bool info_read = false;
        const auto info_bytes = bytes_of (record.info, info_read);
        auto info = info_read ? read_crash_info (info_bytes.data(), info_bytes.size()) : std::nullopt;
        bool dump_read = false;
        const auto dump = bytes_of (record.dump, dump_read);
        if (!info || !dump_read ||
            !read_minidump (reinterpret_cast<const std::uint8_t*> (dump.data()), dump.size()).has_value())
        {
            log ("Crash record " + record.id() + " is broken and was removed");
            remove (record);
            continue;
        }

        if (settings.consent == Crash_upload_consent::never)
        {
            log ("Crash record " + record.id() + " removed unsent, as chosen");
            remove (record);
            continue;
        }
        if (settings.consent == Crash_upload_consent::ask || !dsn)
            continue;
        if (info->attempts >= settings.max_attempts)
        {
            log ("Crash record " + record.id() + " removed after " + juce::String (info->attempts) + " failed uploads");
            remove (record);
            continue;
        }

        // Counted before sending, so a run that dies while uploading still uses an attempt.
        ++info->attempts;
        if (!record.info.replaceWithText (format_crash_info (*info)))
            continue;
        if (send (record, *info, dump, *dsn, settings.http))
            remove (record);
    }
}
} // namespace diagnostics
