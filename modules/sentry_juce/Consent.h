#pragma once

#include <functional>

#include <juce_core/juce_core.h>

namespace diagnostics
{
// The user's choices, kept in the program's own settings store (ORVN's, or the remote's
// file). The program's keys are written with their defaults at the first start, so that they
// exist to be set from the command line or by hand.
enum class Crash_upload_consent
{
    ask, // keep the records and ask the user at the next start
    always,
    never, // delete the records unsent
};

inline constexpr const char* crash_upload_key = "crashReports.upload";
inline constexpr const char* telemetry_enabled_key = "telemetry.enabled";

// A settings store: its values, and how it writes unsaved changes to its file.
struct Settings_store
{
    juce::PropertySet* values = nullptr;
    std::function<void()> save;
};

// ORVN's settings store (zk::AppProperties), opened on first use; the remote passes its
// own file instead and never opens this one.
Settings_store orvn_settings_store();

// Which choices a program has: the remote sends no telemetry, so its store gets no such key.
enum class Consent_keys
{
    crash_reports,
    crash_reports_and_telemetry,
};

void store_consent_defaults (const Settings_store& store, Consent_keys keys);
// Anything but "always" or "never" counts as "ask".
Crash_upload_consent crash_upload_consent (const juce::PropertySet* values);
bool telemetry_enabled (const juce::PropertySet* values);
} // namespace diagnostics
