#include "Crash_child.h"
#include "Http_stand_in.h"
#include "Log_capture.h"
#include "Personal_names.h"

#include "common/Temporary_settings.h"
#include "sentry_juce/Crash_record.h"
#include "sentry_juce/Crash_uploader.h"

#include <gmock/gmock.h>
#include <regex>

using namespace diagnostics;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
struct Part
{
    std::string name, file_name, content_type, data;
};

// Splits a multipart body strictly: every part needs its disposition, and the body must
// end with the closing boundary.
std::vector<Part> parse_multipart (const std::string& content_type, const std::string& body)
{
    const auto marker = content_type.find ("boundary=");
    if (content_type.rfind ("multipart/form-data;", 0) != 0 || marker == std::string::npos)
        throw std::runtime_error ("not a multipart form: " + content_type);
    const auto delimiter = "--" + content_type.substr (marker + 9);
    std::vector<Part> parts;
    if (body.rfind (delimiter + "\r\n", 0) != 0)
        throw std::runtime_error ("body does not start with the boundary");
    std::size_t at = delimiter.size() + 2;
    for (;;)
    {
        const auto head_end = body.find ("\r\n\r\n", at);
        if (head_end == std::string::npos)
            throw std::runtime_error ("part without headers");
        const auto head = body.substr (at, head_end - at);
        const auto data_end = body.find ("\r\n" + delimiter, head_end + 4);
        if (data_end == std::string::npos)
            throw std::runtime_error ("part without end");
        Part part;
        part.data = body.substr (head_end + 4, data_end - head_end - 4);
        std::smatch match;
        if (!std::regex_search (
                head,
                match,
                std::regex ("Content-Disposition: form-data; name=\"([^\"]*)\"(; filename=\"([^\"]*)\")?")))
            throw std::runtime_error ("part without disposition: " + head);
        part.name = match[1];
        part.file_name = match[3];
        if (std::regex_search (head, match, std::regex ("Content-Type: ([^\r]*)")))
            part.content_type = match[1];
        parts.push_back (part);
        at = data_end + 2 + delimiter.size();
        if (body.compare (at, 4, "--\r\n") == 0 && at + 4 == body.size())
            return parts;
        if (body.compare (at, 2, "\r\n") != 0)
            throw std::runtime_error ("bad boundary line");
        at += 2;
    }
}

// A user named like nothing else in a report, whose program was built in its home.
const juce::String report_user = "qzxuserjv";
const std::vector<std::string> report_user_environment{"USER=qzxuserjv", "LOGNAME=qzxuserjv"};

class Crash_uploader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVN_SKIP_CRASHING_CHILDREN();
        ASSERT_TRUE (program().getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (CRASH_CHILD).copyFileTo (program()));
        ASSERT_TRUE (program().setExecutePermission (true));
        auto environment = report_user_environment;
        environment.insert (
            environment.end(),
            {"SENTRY_ENVIRONMENT=staging", "SENTRY_DSN=http://OTHER@127.0.0.1:1/9", "SENTRY_RELEASE=9.9.9"});
        const auto result = orvn_test::run_crash_child (
            "null_write", home.get(), environment, {}, false, program().getFullPathName().toStdString());
        ASSERT_TRUE (result.signalled);
        const auto records = list_crash_records (folder());
        ASSERT_EQ (records.size(), 1);
        record = records[0];
    }

    juce::File folder() const { return orvn_test::crash_folder_of (home.get()); }
    juce::File program() const { return home.get().getChildFile ("orvn/build/crash_child"); }

    Crash_upload_settings settings (Crash_upload_consent consent = Crash_upload_consent::always) const
    {
        Crash_upload_settings result;
        result.dsn = "http://PUBKEY@127.0.0.1:" + std::to_string (server.port()) + "/42";
        result.consent = consent;
        result.http.total_timeout_ms = 1500;
        // As the next start of the crashed program would find its user.
        result.personal = Personal_data_filter (home.get().getFullPathName(), {report_user});
        return result;
    }

    int attempts() const
    {
        const auto info = parse_crash_info (record.info.loadFileAsString());
        return info ? info->attempts : -1;
    }

    orvn_test::Temporary_home home{report_user};
    orvn_test::Http_stand_in server;
    orvn_test::Log_capture log;
    Crash_record record;
};

TEST_F (Crash_uploader, a_report_goes_as_event_dump_and_log_in_that_order_and_is_deleted_once_taken)
{
    juce::MemoryBlock dump;
    ASSERT_TRUE (record.dump.loadFileAsData (dump));
    const auto info = parse_crash_info (record.info.loadFileAsString());
    ASSERT_TRUE (info.has_value());
    // The log names the crash folder in the home; what goes has "~" for the home.
    const auto log_text = juce::File (info->log_path).loadFileAsString();
    ASSERT_THAT (log_text.toStdString(), HasSubstr (home.get().getFullPathName().toStdString() + "/.config"));
    const auto sent_log = log_text.replace (home.get().getFullPathName(), "~").toStdString();
    ASSERT_THAT (sent_log, HasSubstr ("Crash database is at ~/.config/ORVN/Crashes"));
    server.queue ({200, "{\"id\":\"" + record.id().removeCharacters ("-").toStdString() + "\"}"});

    process_crash_records (folder(), settings());

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/api/42/minidump/?sentry_key=PUBKEY");
    const auto parts = parse_multipart (requests[0].content_type, requests[0].body);
    ASSERT_EQ (parts.size(), 3u);
    EXPECT_EQ (parts[0].name, "sentry");
    EXPECT_EQ (parts[0].file_name, "");
    EXPECT_EQ (parts[1].name, "upload_file_minidump");
    EXPECT_EQ (parts[1].file_name, "upload_file_minidump");
    EXPECT_EQ (parts[1].content_type, "application/octet-stream");
    EXPECT_EQ (parts[1].data, std::string (static_cast<const char*> (dump.getData()), dump.getSize()));
    EXPECT_EQ (parts[2].name, juce::File (info->log_path).getFileName().toStdString());
    EXPECT_EQ (parts[2].file_name, parts[2].name);
    EXPECT_EQ (parts[2].content_type, "application/octet-stream");
    EXPECT_EQ (parts[2].data, sent_log);

    const auto event = juce::JSON::parse (juce::String (parts[0].data));
    ASSERT_TRUE (event.isObject()) << parts[0].data;
    EXPECT_TRUE (event["event_id"].toString().isNotEmpty());
    EXPECT_EQ (event["level"].toString(), "fatal");
    EXPECT_TRUE (std::regex_match (event["timestamp"].toString().toStdString(),
                                   std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_EQ (event["release"].toString(), "2.1.2373");
    EXPECT_EQ (event["environment"].toString(), "staging");
    EXPECT_EQ (event["transaction"].toString(), "CRASH!");
    EXPECT_EQ (event["extra"]["Log"].toString(), juce::String (sent_log));
    EXPECT_TRUE (event["extra"]["JUCE Version"].toString().startsWith ("JUCE v"));
    EXPECT_TRUE (event["extra"]["systemInfo"].isObject());
    EXPECT_FALSE (event["extra"]["systemInfo"].hasProperty ("Device Identifier"));
    EXPECT_EQ (event["contexts"]["os"]["name"].toString(), "Linux");
    EXPECT_FALSE (event["contexts"]["os"].hasProperty ("version"));
    EXPECT_TRUE (event["contexts"]["device"].isObject());
    EXPECT_FALSE (event.hasProperty ("user"));
    EXPECT_FALSE (event["contexts"]["device"].hasProperty ("name"));
    // The program's path in the dump's modules and maps has "~" for the home.
    EXPECT_THAT (parts[1].data, HasSubstr ("~/orvn/build/crash_child"));
    // Neither the event nor anything else in the request names the user or the machine.
    auto names = orvn_test::personal_names();
    names.push_back (report_user.toStdString());
    names.push_back (home.get().getFullPathName().toStdString());
    for (const auto& name : names)
        EXPECT_EQ (requests[0].body.find (name), std::string::npos) << name;

    EXPECT_FALSE (record.dump.exists());
    EXPECT_FALSE (record.info.exists());
}

struct Failed_reply
{
    const char* name;
    orvn_test::Http_stand_in::Reply reply;
    bool refused_port = false;
};

void PrintTo (const Failed_reply& failure, std::ostream* out)
{
    *out << failure.name;
}

class Crash_uploader_failures : public Crash_uploader, public ::testing::WithParamInterface<Failed_reply>
{
};

TEST_P (Crash_uploader_failures, a_report_the_server_did_not_take_is_kept_and_its_attempt_counted)
{
    const auto& failure = GetParam();
    server.queue (failure.reply);
    server.queue ({200, "{\"id\":\"" + record.id().toStdString() + "\"}"}); // where a redirect would lead
    auto chosen = settings();
    if (failure.refused_port)
        chosen.dsn = "http://PUBKEY@127.0.0.1:" + std::to_string (orvn_test::closed_port()) + "/42";

    process_crash_records (folder(), chosen);

    EXPECT_TRUE (record.dump.existsAsFile());
    EXPECT_EQ (attempts(), 1);
    EXPECT_LE (server.request_count(), 1u); // no redirect followed
    EXPECT_THAT (log.text().toStdString(), HasSubstr ("not"));
    EXPECT_THAT (log.text().toStdString(), Not (HasSubstr ("secret page")));
}

INSTANTIATE_TEST_SUITE_P (Crash_uploader,
                          Crash_uploader_failures,
                          ::testing::Values (Failed_reply{"server_error", {500, "<html>secret page</html>"}},
                                             Failed_reply{"redirect",
                                                          {302, "secret page", "/api/42/minidump/?sentry_key=PUBKEY"}},
                                             Failed_reply{"html_page_with_200", {200, "<html>secret page</html>"}},
                                             Failed_reply{"connection_refused", {}, true},
                                             Failed_reply{"no_answer", {200, "", "", true}}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Crash_uploader, a_report_is_tried_once_per_start_five_times_and_deleted_at_the_sixth_start)
{
    server.queue ({500, "busy"});
    for (int start = 1; start <= 5; ++start)
    {
        process_crash_records (folder(), settings());
        EXPECT_EQ (attempts(), start);
        EXPECT_EQ (server.request_count(), static_cast<std::size_t> (start));
    }
    process_crash_records (folder(), settings());
    EXPECT_EQ (server.request_count(), 5u);
    EXPECT_FALSE (record.dump.exists());
    EXPECT_FALSE (record.info.exists());
}

TEST_F (Crash_uploader, ask_keeps_the_record_and_never_deletes_it_and_neither_connects)
{
    process_crash_records (folder(), settings (Crash_upload_consent::ask));
    EXPECT_TRUE (record.dump.existsAsFile());
    EXPECT_EQ (attempts(), 0);

    process_crash_records (folder(), settings (Crash_upload_consent::never));
    EXPECT_FALSE (record.dump.exists());
    EXPECT_FALSE (record.info.exists());
    EXPECT_EQ (server.request_count(), 0u);
}

TEST_F (Crash_uploader, an_empty_address_keeps_the_records)
{
    auto chosen = settings();
    chosen.dsn.clear();
    process_crash_records (folder(), chosen);
    EXPECT_TRUE (record.dump.existsAsFile());
    EXPECT_EQ (server.request_count(), 0u);
}

TEST_F (Crash_uploader, only_the_ten_newest_records_are_kept)
{
    // Eleven more copies of the record, each a minute older than the one before.
    const auto now = juce::Time::getCurrentTime();
    for (int age = 1; age <= 11; ++age)
    {
        const auto id = juce::Uuid().toDashedString();
        const auto dump = folder().getChildFile (id + ".dmp");
        ASSERT_TRUE (record.dump.copyFileTo (dump));
        ASSERT_TRUE (record.info.copyFileTo (dump.withFileExtension (".info")));
        dump.setLastModificationTime (now - juce::RelativeTime::minutes (age));
    }
    record.dump.setLastModificationTime (now);

    process_crash_records (folder(), settings (Crash_upload_consent::ask));

    const auto kept = list_crash_records (folder());
    ASSERT_EQ (kept.size(), 10);
    EXPECT_EQ (kept[0].dump, record.dump);
    for (const auto& each : kept)
        EXPECT_GT (each.dump.getLastModificationTime(),
                   now - juce::RelativeTime::minutes (9) - juce::RelativeTime::seconds (30));
}

TEST_F (Crash_uploader, a_broken_record_is_removed_and_the_others_still_go)
{
    const auto broken_dump = folder().getChildFile (juce::Uuid().toDashedString() + ".dmp");
    ASSERT_TRUE (broken_dump.replaceWithText ("MDMP and then nothing"));
    ASSERT_TRUE (record.info.copyFileTo (broken_dump.withFileExtension (".info")));
    const auto garbled_dump = folder().getChildFile (juce::Uuid().toDashedString() + ".dmp");
    ASSERT_TRUE (record.dump.copyFileTo (garbled_dump));
    ASSERT_TRUE (garbled_dump.withFileExtension (".info").replaceWithText ("transaction=x\nattempts=two\n"));
    server.queue ({200, record.id().toStdString()});

    process_crash_records (folder(), settings());

    EXPECT_FALSE (broken_dump.exists());
    EXPECT_FALSE (garbled_dump.exists());
    EXPECT_FALSE (garbled_dump.withFileExtension (".info").exists());
    EXPECT_EQ (server.request_count(), 1u);
    EXPECT_FALSE (record.dump.exists());
}

TEST_F (Crash_uploader, the_next_start_stores_the_consent_defaults_and_sends_only_with_always)
{
    server.queue ({200, record.id().toStdString()});
    const auto dsn = "http://PUBKEY@127.0.0.1:" + std::to_string (server.port()) + "/42";
    ASSERT_EQ (orvn_test::run_crash_child ("start", home.get(), {}, dsn).exit_code, 0);
    EXPECT_TRUE (record.dump.existsAsFile());
    EXPECT_EQ (server.request_count(), 0u);

    {
        orvn_test::Temporary_settings settings;
        zk::AppProperties::user_root = home.get().getChildFile (".config");
        auto* stored = zk::AppProperties::getInstance()->getUserSettings();
        EXPECT_EQ (stored->getValue ("crashReports.upload"), "ask");
        EXPECT_EQ (stored->getValue ("telemetry.enabled"), "0");
        stored->setValue ("crashReports.upload", "always");
        zk::AppProperties::deleteInstance();
    }
    ASSERT_EQ (orvn_test::run_crash_child ("start", home.get(), report_user_environment, dsn).exit_code, 0);
    ASSERT_EQ (server.request_count(), 1u);
    EXPECT_FALSE (record.dump.exists());
    // The next start finds its user in its own environment.
    EXPECT_EQ (server.requests()[0].body.find (report_user.toStdString()), std::string::npos);
}

TEST (Crash_uploader_reply, the_event_id_is_a_uuid_bare_or_as_the_id_of_a_json_object)
{
    const std::pair<const char*, const char*> cases[] = {
        {"fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3", "fc6d8c0c-43fc-4630-9d73-1c2a0bb6e5d3"},
        {"fc6d8c0c43fc46309d731c2a0bb6e5d3\n", "fc6d8c0c43fc46309d731c2a0bb6e5d3"},
        {"{\"id\":\"FC6D8C0C43FC46309D731C2A0BB6E5D3\"}", "FC6D8C0C43FC46309D731C2A0BB6E5D3"},
        {"{\"id\":\"not an id\"}", ""},
        {"{\"id\":42}", ""},
        {"fc6d8c0c-43fc4630-9d73-1c2a0bb6e5d3x", ""},
        {"fc6d8c0c43fc-4630-9d73-1c2a0bb6e5d3", ""},
        {"<html>OK</html>", ""},
        {"", ""},
    };
    for (const auto& [body, id] : cases)
        EXPECT_EQ (event_id_of_reply (body), juce::String (id)) << body;
}

// Runs only inside a private network namespace (see the CMake file): there nothing could
// leave the machine even if the refusal failed.
TEST (Crash_uploader_offline, plain_http_off_this_machine_is_refused_before_connecting)
{
    ORVN_SKIP_CRASHING_CHILDREN();
    if (juce::SystemStats::getEnvironmentVariable ("ORVN_PRIVATE_NETWORK", {}) != "1")
        GTEST_SKIP() << "needs a private network namespace";
    orvn_test::Temporary_home home;
    ASSERT_TRUE (orvn_test::run_crash_child ("null_write", home.get()).signalled);
    orvn_test::Log_capture log;
    Crash_upload_settings chosen;
    chosen.dsn = "http://k@192.0.2.1/1";
    chosen.consent = Crash_upload_consent::always;
    chosen.http.connect_timeout_ms = 200; // would fail fast in the namespace anyway
    process_crash_records (orvn_test::crash_folder_of (home.get()), chosen);

    EXPECT_THAT (log.text().toStdString(), HasSubstr ("plain http is only allowed to this machine"));
    EXPECT_EQ (list_crash_records (orvn_test::crash_folder_of (home.get())).size(), 1);
}
} // namespace

namespace
{
TEST_F (Crash_uploader, ask_leaves_the_records_for_the_user_and_always_gives_the_ids_taken)
{
    const auto kept = process_crash_records (folder(), settings (Crash_upload_consent::ask));
    ASSERT_EQ (kept.kept.size(), 1);
    EXPECT_EQ (kept.kept[0].dump, record.dump);
    EXPECT_TRUE (kept.taken_event_ids.isEmpty());

    server.queue ({200, record.id().toStdString()});
    const auto taken = process_crash_records (folder(), settings());
    EXPECT_TRUE (taken.kept.isEmpty());
    EXPECT_EQ (taken.taken_event_ids, juce::StringArray (record.id()));
}

TEST_F (Crash_uploader, one_record_sent_by_choice_is_kept_until_the_server_takes_it)
{
    server.queue ({500, "<html>secret page</html>"});
    server.queue ({200, "{\"id\":\"" + record.id().toStdString() + "\"}"});

    const auto refused = send_crash_record (record, settings().dsn, {});
    EXPECT_FALSE (refused.taken);
    EXPECT_EQ (refused.failure, "status 500");
    EXPECT_TRUE (record.dump.existsAsFile());
    EXPECT_EQ (attempts(), 1);

    const auto taken = send_crash_record (record, settings().dsn, {});
    EXPECT_TRUE (taken.taken);
    EXPECT_EQ (taken.event_id, record.id());
    EXPECT_FALSE (record.dump.exists());
    EXPECT_FALSE (record.info.exists());
    EXPECT_EQ (server.request_count(), 2u);
}

TEST_F (Crash_uploader, a_record_removed_by_choice_says_so_in_the_log)
{
    remove_unsent_crash_record (record);
    EXPECT_FALSE (record.dump.exists());
    EXPECT_FALSE (record.info.exists());
    EXPECT_THAT (log.text().toStdString(),
                 HasSubstr ("Crash record " + record.id().toStdString() + " removed unsent, as chosen"));
}

TEST (Consent, the_choices_live_in_the_store_given_and_the_program_store_is_never_opened)
{
    orvn_test::Temporary_home home;
    juce::PropertiesFile::Options options;
    options.applicationName = "ORVNRemote";
    options.filenameSuffix = "settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    const auto file = home.get().getChildFile ("ORVNRemote.settings");
    juce::PropertiesFile remote (file, options);

    store_consent_defaults ({&remote, [&remote] { remote.saveIfNeeded(); }}, Consent_keys::crash_reports);

    EXPECT_EQ (zk::AppProperties::getInstanceWithoutCreating(), nullptr);
    const auto stored = juce::parseXML (file);
    ASSERT_NE (stored, nullptr);
    EXPECT_THAT (stored->toString().toStdString(), HasSubstr ("name=\"crashReports.upload\" val=\"ask\""));
    // A program without telemetry gets no telemetry choice.
    EXPECT_FALSE (remote.containsKey (telemetry_enabled_key));
    EXPECT_EQ (crash_upload_consent (&remote), Crash_upload_consent::ask);
    const std::pair<const char*, Crash_upload_consent> cases[] = {{"always", Crash_upload_consent::always},
                                                                  {"never", Crash_upload_consent::never},
                                                                  {"Always", Crash_upload_consent::ask},
                                                                  {"", Crash_upload_consent::ask}};
    for (const auto& [value, consent] : cases)
    {
        remote.setValue (crash_upload_key, value);
        EXPECT_EQ (crash_upload_consent (&remote), consent) << value;
    }
    remote.setValue (crash_upload_key, "never");
    store_consent_defaults ({&remote, {}}, Consent_keys::crash_reports);
    EXPECT_EQ (remote.getValue (crash_upload_key), "never");
    store_consent_defaults ({&remote, {}}, Consent_keys::crash_reports_and_telemetry);
    EXPECT_EQ (remote.getValue (crash_upload_key), "never");
    EXPECT_EQ (remote.getValue (telemetry_enabled_key), "0");
}
} // namespace
