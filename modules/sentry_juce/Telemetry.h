#pragma once

#include <atomic>
#include <string>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

// Usage events ("AppStart", an hourly "Ping", "AppExit") kept in the settings under
// "Telemetry" until the endpoint has taken them. Nothing is stored or sent unless the user
// enabled telemetry and an endpoint is configured.
class Telemetry : public juce::DeletedAtShutdown
{
public:
    struct Options
    {
        std::string endpoint; // scheme://host[:port]; "/telemetry/" is added
        int ping_interval_ms = 3600000;
        int exit_wait_ms = 5000; // for all pending uploads together
        long request_timeout_ms = 4500;
        int max_events = 1000;
    };

    // Read when the singleton is made; defaults to the build's configured endpoint.
    static Options options;

    Telemetry();
    ~Telemetry() override;

    // Message thread only.
    void track (const juce::String& type);

    juce::String session_id() const { return session; }

    static constexpr const char* settings_key = "Telemetry";

    JUCE_DECLARE_SINGLETON (Telemetry, false)

private:
    void upload();

    // The next "Ping", owned here so a pending one goes with the object.
    struct Ping_timer : juce::Timer
    {
        explicit Ping_timer (Telemetry& owner_) : owner (owner_) {}
        void timerCallback() override
        {
            stopTimer();
            owner.track ("Ping");
        }
        Telemetry& owner;
    };

    const Options settings;
    Ping_timer ping{*this};
    bool tracked = false;
    juce::String session;
    // Serialises the read-change-write of the stored list between track and the upload job.
    juce::CriticalSection list_lock;
    std::atomic<bool> abandon{false};
    juce::ThreadPool pool{1};

    JUCE_DECLARE_NON_COPYABLE (Telemetry)
};
