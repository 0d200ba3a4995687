/*
 * Queues usage events in the user settings and posts them to the endpoint from a background job.
 * Tracking appends an event to the stored list and adds an upload job, which posts the whole list
 * and then takes out what the server accepted. Both sides read the list afresh under the lock
 * before they change it, so neither overwrites the other's work. An event stays stored until the
 * server confirms it or newer ones push it out over the limit.
 */
#include "Telemetry.h"

#include "Consent.h"
#include "Crash_record.h"
#include "Http_client.h"
#include "Json_reply.h"
#include "Uuid.h"

#include "sentry_juce/Diagnostics_configuration.h"
#include "zk_utils/AppProperties.h"

Telemetry::Options Telemetry::options{diagnostics::configuration::telemetry_endpoint};

JUCE_IMPLEMENT_SINGLETON (Telemetry)

namespace
{
// The store's own saveIfNeeded: the framework's would write nothing.
zk::Settings_file* user_settings()
{
    return zk::AppProperties::getInstance()->getUserSettings();
}

// Callers hold list_lock. Missing settings or a void parse result give an empty list.
juce::Array<juce::var> stored_events()
{
    auto* settings = user_settings();
    // The settings file may have been damaged or written by hand: read as a reply is.
    const auto parsed =
        diagnostics::parse_json_reply (settings != nullptr ? settings->getValue (Telemetry::settings_key, "[]") : "[]");
    juce::Array<juce::var> events;
    if (const auto* list = parsed.getArray())
        events = *list;
    else if (!parsed.isVoid())
        events.add (parsed); // a lone value is kept as the first element
    return events;
}

void store_events (const juce::Array<juce::var>& events)
{
    if (auto* settings = user_settings())
    {
        settings->setValue (Telemetry::settings_key, juce::JSON::toString (juce::var (events), false));
        settings->saveIfNeeded();
    }
}
} // namespace

Telemetry::Telemetry() : settings (options)
{
    juce::Random random;
    random.setSeedRandomly();
    session = diagnostics::make_uuid (random);
    diagnostics::store_consent_defaults (diagnostics::orvn_settings_store(),
                                         diagnostics::Consent_keys::crash_reports_and_telemetry);
}

Telemetry::~Telemetry()
{
    ping.stopTimer();
    // If nothing was recorded in this run, there is no AppExit either and no wait.
    if (tracked)
    {
        track ("AppExit");
        // One bound for all uploads together; what is still running then is dropped, and
        // its events stay stored for the next run.
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (settings.exit_wait_ms);
        while (pool.getNumJobs() > 0 && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);
        tracked = false;
    }
    // Makes a transfer still in flight give up, so that the pool can finish soon: its job uses
    // this object's members.
    abandon = true;
    pool.removeAllJobs (true, 2000);
    clearSingletonInstance();
}

void Telemetry::track (const juce::String& type)
{
    if (settings.endpoint.empty() || !diagnostics::telemetry_enabled (user_settings()))
        return;
    tracked = true;

    auto* event = new juce::DynamicObject();
    event->setProperty ("type", type);
    event->setProperty ("time", juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S"));
    event->setProperty ("session", session);
    {
        const juce::ScopedLock lock (list_lock);
        auto events = stored_events();
        events.add (juce::var (event));
        // With a limit of 1000, the 1001st event drops the one at index 0, the oldest.
        if (events.size() > settings.max_events)
        {
            const auto dropped = events.size() - settings.max_events;
            events.removeRange (0, dropped);
            juce::Logger::writeToLog ("Telemetry: " + juce::String (dropped) + " oldest unsent events dropped");
        }
        store_events (events);
    }

    // The pool has one thread, so uploads run one after another and never post the same events
    // side by side.
    pool.addJob ([this] { upload(); });

    // The timer stops itself before it calls track, so each Ping starts the next interval here. If
    // telemetry is off by then, track returns earlier and the pings end.
    if (type == "AppStart" || type == "Ping")
        ping.startTimer (settings.ping_interval_ms);
}

void Telemetry::upload()
{
    juce::String text;
    juce::Array<juce::var> sent;
    {
        // Copied under the lock but posted without it: track must not wait for the network.
        const juce::ScopedLock lock (list_lock);
        sent = stored_events();
        text = juce::JSON::toString (juce::var (sent), false);
    }

    diagnostics::Http_options http;
    http.connect_timeout_ms = settings.request_timeout_ms;
    http.total_timeout_ms = settings.request_timeout_ms * 2;
    http.abort = &abandon;
    const auto reply = diagnostics::post_form (
        juce::String (settings.endpoint).trimCharactersAtEnd ("/").toStdString() + "/telemetry/",
        {{"events", text.toStdString()}},
        http);
    const auto body = diagnostics::text_of_bytes (reply.body.data(), reply.body.size());

    // A 2xx status alone is not enough: a proxy's own page would otherwise clear events the server
    // never took.
    if (reply.completed && reply.status >= 200 && reply.status <= 299 && body == "OK")
    {
        // Only what this upload carried goes: events tracked meanwhile stay.
        const juce::ScopedLock lock (list_lock);
        auto events = stored_events();
        for (const auto& event : sent)
        {
            // Events carry no id, so they are matched by their JSON text. Of two identical ones,
            // each removes one match, hence the break.
            const auto sent_text = juce::JSON::toString (event, true);
            for (int i = 0; i < events.size(); ++i)
                if (juce::JSON::toString (events.getReference (i), true) == sent_text)
                {
                    events.remove (i);
                    break;
                }
        }
        store_events (events);
        return;
    }
    if (reply.refused || !reply.completed)
        juce::Logger::writeToLog ("Telemetry not sent: " + juce::String (reply.error));
    else
        // The body may be anything the server or a proxy sends back: its size says enough.
        juce::Logger::writeToLog ("Telemetry not taken: status " + juce::String (reply.status) + ", " +
                                  juce::String (static_cast<juce::int64> (reply.body.size())) + " bytes");
}
