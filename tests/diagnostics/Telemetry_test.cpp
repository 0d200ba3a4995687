/*
 * Follows telemetry events from track() through the JSON list kept in the user settings to a local
 * HTTP server, and checks when that list is emptied or kept. A test queues the server's replies,
 * tracks events through the singleton and runs the message loop until the result shows. Options
 * are static and shared by the tests, so they are set before the instance is first made and
 * restored after it is deleted. Deleting the instance matters in itself: once something was
 * tracked, it adds an "AppExit" event and tries a last upload.
 */
#include "Http_stand_in.h"
#include "Log_capture.h"
#include "Personal_names.h"

#include "common/Temporary_settings.h"
#include "sentry_juce/Telemetry.h"

#include <gmock/gmock.h>
#include <regex>

using ::testing::HasSubstr;

namespace
{
class Telemetry_test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = Telemetry::options;
        Telemetry::options.endpoint = server.address();
        Telemetry::options.request_timeout_ms = 1000;
        settings()->setValue ("telemetry.enabled", "1");
    }

    // The instance goes first, so whatever it does at exit still happens under this test's options
    // and while the server member exists.
    void TearDown() override
    {
        Telemetry::deleteInstance();
        Telemetry::options = saved;
    }

    static juce::PropertiesFile* settings() { return zk::AppProperties::getInstance()->getUserSettings(); }

    // A missing key and text that does not parse both give an empty list, so a test that must tell
    // these apart reads the setting's text.
    static juce::Array<juce::var> stored()
    {
        const auto parsed = juce::JSON::parse (settings()->getValue (Telemetry::settings_key, "[]"));
        return parsed.isArray() ? *parsed.getArray() : juce::Array<juce::var>();
    }

    // Runs the message loop until the condition holds or ten seconds pass.
    static bool wait_until (const std::function<bool()>& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            // Short slices let the condition be checked again about every 10 ms while messages are
            // delivered.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return true;
    }

    static std::string decoded_events (const std::string& body)
    {
        // The search from position 0 can match just at the start, so this checks the prefix. Its
        // seven characters are then cut off.
        EXPECT_EQ (body.rfind ("events=", 0), 0u) << body;
        // Plus signs become spaces before the escapes are decoded; in the other order a real plus,
        // sent as %2B, would be turned into a space too.
        return juce::URL::removeEscapeChars (juce::String (body.substr (7)).replace ("+", " ")).toStdString();
    }

    orvn_test::Temporary_settings temporary_settings;
    orvn_test::Http_stand_in server;
    orvn_test::Log_capture log;
    Telemetry::Options saved;
};

TEST_F (Telemetry_test, nothing_is_stored_or_sent_unless_enabled_and_configured)
{
    // Two rounds: switched off with a good address, then switched on with an empty one. Either
    // condition alone must be enough to keep quiet.
    for (const auto& [enabled, endpoint] : {std::pair<const char*, std::string>{"0", server.address()}, {"1", ""}})
    {
        settings()->setValue ("telemetry.enabled", enabled);
        Telemetry::options.endpoint = endpoint;
        Telemetry::getInstance()->track ("AppStart");
        // Deleting inside the round covers the exit as well, which is another chance to store or
        // send something.
        Telemetry::deleteInstance();
        EXPECT_FALSE (settings()->containsKey (Telemetry::settings_key));
    }
    EXPECT_EQ (server.request_count(), 0u);
}

TEST_F (Telemetry_test, a_start_stores_one_event_posts_it_and_ok_empties_the_list)
{
    // The OK waits until the stored list has been read: it empties the list.
    orvn_test::Http_stand_in::Reply ok{200, "OK"};
    ok.until_released = true;
    server.queue (ok);
    auto* telemetry = Telemetry::getInstance();
    telemetry->track ("AppStart");

    // Read while the reply is still held back, as this exact text is compared with the request
    // body later.
    const auto stored_text = settings()->getValue (Telemetry::settings_key).toStdString();
    const auto events = stored();
    ASSERT_EQ (events.size(), 1);
    auto* event = events[0].getDynamicObject();
    ASSERT_NE (event, nullptr);
    juce::StringArray keys;
    for (const auto& property : event->getProperties())
        keys.add (property.name.toString());
    EXPECT_EQ (keys, juce::StringArray ({"type", "time", "session"}));
    EXPECT_EQ (event->getProperty ("type").toString(), "AppStart");
    EXPECT_EQ (event->getProperty ("session").toString(), telemetry->session_id());
    const auto time = event->getProperty ("time").toString();
    ASSERT_TRUE (std::regex_match (time.toStdString(), std::regex (R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    // Local time, which under TZ=UTC is UTC.
    const auto now = juce::Time::getCurrentTime().toMilliseconds() / 1000;
    std::tm parts{};
    // strptime fills the fields without a time zone and timegm takes them as UTC. Five seconds
    // allow for a slow run.
    strptime (time.toRawUTF8(), "%Y-%m-%d %H:%M:%S", &parts);
    EXPECT_NEAR (static_cast<double> (timegm (&parts)), static_cast<double> (now), 5.0);
    server.release();

    ASSERT_TRUE (wait_until ([] { return stored().isEmpty(); }));
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/telemetry/");
    EXPECT_EQ (requests[0].content_type, "application/x-www-form-urlencoded");
    EXPECT_EQ (decoded_events (requests[0].body), stored_text);
    // The emptied list stays as the text "[]"; the key is not removed.
    EXPECT_EQ (settings()->getValue (Telemetry::settings_key), "[]");
    for (const auto& name : orvn_test::personal_names())
    {
        // The names are looked for in the escaped body and in the decoded one, because escaping
        // can hide a name that has a space or an accented letter.
        EXPECT_EQ (requests[0].body.find (name), std::string::npos) << name;
        EXPECT_EQ (decoded_events (requests[0].body).find (name), std::string::npos) << name;
    }
}

TEST_F (Telemetry_test, any_reply_but_exactly_ok_keeps_the_events_and_logs_its_status_and_length_only)
{
    // Near misses for the body "OK" with status 200: wrong case, a trailing line feed, nothing at
    // all, the right body with status 500, and a page from something in between.
    const orvn_test::Http_stand_in::Reply replies[] = {
        {200, "ok"}, {200, "OK\n"}, {200, ""}, {500, "OK"}, {502, "<html>proxy for alice@example.org</html>"}};
    for (const auto& reply : replies)
    {
        // A new server for each reply starts its request count at zero, so the count of 1 below
        // belongs to this reply.
        orvn_test::Http_stand_in endpoint;
        Telemetry::options.endpoint = endpoint.address();
        endpoint.queue (reply);
        endpoint.queue ({200, "OK"});
        orvn_test::Log_capture this_reply;
        Telemetry::getInstance()->track ("Custom");
        const auto line = "Telemetry not taken: status " + juce::String (reply.status) + ", " +
                          juce::String (reply.body.size()) + " bytes";
        ASSERT_TRUE (wait_until ([&] { return this_reply.text().contains (line); })) << reply.body;
        // A body as short as "OK" could occur in the log by chance, and an empty one is contained
        // in any text, so just the long page is looked for.
        if (reply.body.size() > 3)
        {
            EXPECT_FALSE (this_reply.text().contains (juce::String (reply.body))) << reply.body;
        }
        EXPECT_EQ (endpoint.request_count(), 1u);
        EXPECT_EQ (stored().size(), 1) << reply.body;
        Telemetry::deleteInstance(); // its "AppExit" upload gets "OK"
        // The list is empty with no message loop run in between, so deleting the instance has to
        // wait for the reply and act on it.
        ASSERT_TRUE (stored().isEmpty());
    }
}

TEST_F (Telemetry_test, an_unreachable_endpoint_keeps_the_events_for_the_next_run)
{
    Telemetry::options.endpoint = "http://127.0.0.1:" + std::to_string (orvn_test::closed_port());
    Telemetry::getInstance()->track ("AppStart");
    Telemetry::getInstance()->track ("Ping");
    // Exit adds a third event to the two tracked, and its upload fails as well.
    Telemetry::deleteInstance();
    EXPECT_THAT (log.text().toStdString(), HasSubstr ("Telemetry not sent: "));

    Telemetry::options.endpoint = server.address();
    server.queue ({200, "OK"});
    Telemetry::getInstance()->track ("AppStart");
    ASSERT_TRUE (wait_until ([] { return stored().isEmpty(); }));
    // The first request that gets through carries the earlier run's three events in their order,
    // followed by the new start.
    const auto sent = juce::JSON::parse (juce::String (decoded_events (server.requests()[0].body)));
    ASSERT_TRUE (sent.isArray());
    juce::StringArray types;
    for (const auto& event : *sent.getArray())
        types.add (event["type"].toString());
    EXPECT_EQ (types, juce::StringArray ({"AppStart", "Ping", "AppExit", "AppStart"}));
}

TEST_F (Telemetry_test, an_event_tracked_during_a_slow_upload_survives_its_ok)
{
    orvn_test::Http_stand_in::Reply slow{200, "OK"};
    slow.delay = std::chrono::milliseconds (500);
    server.queue (slow);
    // The second upload is refused, so that the later event is still in the list when it is
    // examined.
    server.queue ({200, "busy"});
    auto* telemetry = Telemetry::getInstance();
    telemetry->track ("AppStart");
    // Once the request has arrived its contents are fixed, so the event tracked next cannot be
    // part of it.
    ASSERT_TRUE (wait_until ([this] { return server.request_count() == 1; }));
    telemetry->track ("Custom");
    ASSERT_TRUE (wait_until (
        [this]
        { return server.request_count() == 2 && log.text().contains ("Telemetry not taken: status 200, 4 bytes"); }));

    const auto events = stored();
    // The OK may remove no more than the events its own request carried; clearing the whole list
    // would lose "Custom".
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ (events[0]["type"].toString(), "Custom");
}

TEST_F (Telemetry_test, an_unparsable_list_starts_afresh_and_the_list_keeps_the_newest_thousand)
{
    server.queue ({200, "busy"});
    settings()->setValue (Telemetry::settings_key, "[{\"type\": broken");
    Telemetry::getInstance()->track ("AppStart");
    EXPECT_EQ (stored().size(), 1);
    // A number the framework's parser would overflow on makes the list unparsable too.
    settings()->setValue (Telemetry::settings_key, "[{\"type\": \"Old\", \"n\": 1e99999999999}]");
    // The setting was changed behind the living instance, so track() must read the stored list
    // afresh and not rely on a copy.
    Telemetry::getInstance()->track ("AppStart");
    EXPECT_EQ (stored().size(), 1);

    juce::Array<juce::var> full;
    for (int i = 0; i < 1000; ++i)
    {
        // The var takes a counted reference to the object and frees it with the last one.
        auto* event = new juce::DynamicObject();
        event->setProperty ("type", "Old" + juce::String (i));
        full.add (juce::var (event));
    }
    settings()->setValue (Telemetry::settings_key, juce::JSON::toString (juce::var (full)));
    Telemetry::getInstance()->track ("Custom");
    const auto events = stored();
    // 1000 old events and one new make 1001, so Old0 is dropped, Old1 moves to the front and the
    // new event takes index 999.
    ASSERT_EQ (events.size(), 1000);
    EXPECT_EQ (events[0]["type"].toString(), "Old1");
    EXPECT_EQ (events[999]["type"].toString(), "Custom");
    EXPECT_THAT (log.text().toStdString(), HasSubstr ("1 oldest unsent events dropped"));
}

TEST_F (Telemetry_test, a_session_id_is_a_version_4_uuid_made_once_per_run)
{
    juce::StringArray ids;
    for (int run = 0; run < 20; ++run)
    {
        const auto id = Telemetry::getInstance()->session_id();
        EXPECT_EQ (id, Telemetry::getInstance()->session_id());
        // Stops the test on a wrong length, as index 14 is read below.
        ASSERT_EQ (id.length(), 36);
        EXPECT_TRUE (std::regex_match (
            id.toStdString(), std::regex ("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << id;
        // Eight digits, a hyphen, four digits and a hyphen come before it, so index 14 holds the
        // version digit.
        EXPECT_EQ (id[14], '4');
        ids.addIfNotAlreadyThere (id);
        Telemetry::deleteInstance();
    }
    EXPECT_EQ (ids.size(), 20);
}

TEST_F (Telemetry_test, only_a_start_or_a_ping_schedules_the_next_ping)
{
    server.queue ({200, "busy"});
    Telemetry::options.ping_interval_ms = 50;
    auto count = [] (const char* type)
    {
        int n = 0;
        for (const auto& event : stored())
            n += event["type"].toString() == type ? 1 : 0;
        return n;
    };

    Telemetry::getInstance()->track ("AppExit");
    Telemetry::getInstance()->track ("Custom");
    // Six ping intervals pass, enough for a wrongly scheduled ping to show.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (count ("Ping"), 0);

    Telemetry::getInstance()->track ("AppStart");
    // With one start tracked, a second ping has to come from the first.
    ASSERT_TRUE (wait_until ([&] { return count ("Ping") >= 2; })); // a ping schedules the next
}

TEST_F (Telemetry_test, exit_against_a_silent_server_waits_once_for_all_uploads)
{
    server.queue ({200, "", "", true});
    Telemetry::options.exit_wait_ms = 300;
    // The request time-out is far above the 5 s limit checked below, so the exit can pass only if
    // exit_wait_ms cuts the wait short.
    Telemetry::options.request_timeout_ms = 20000;
    for (auto* type : {"AppStart", "Ping", "Custom"})
        Telemetry::getInstance()->track (type);

    // Waiting per upload, the exit would take several request time-outs.
    const auto start = juce::Time::getMillisecondCounter();
    Telemetry::deleteInstance();
    // Unsigned subtraction gives the right span even if the counter wraps in between.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 5000u);
    // Three tracked events and the "AppExit" one: giving up on the uploads loses none.
    EXPECT_EQ (stored().size(), 4);
}

TEST_F (Telemetry_test, a_run_that_tracked_nothing_posts_nothing_at_exit)
{
    Telemetry::getInstance();
    Telemetry::deleteInstance();
    // Gives a late post the time to arrive before the count is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (server.request_count(), 0u);
}
} // namespace
