/*
 * Reads and initialises the user's reporting choices in a settings store. The readers work on
 * plain property values and fall back to asking and to no telemetry, so they give the same answers
 * before the defaults are stored.
 */
#include "Consent.h"

#include "zk_utils/AppProperties.h"

namespace diagnostics
{
Settings_store orvn_settings_store()
{
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    return {settings,
            [settings]
            {
                if (settings != nullptr)
                    settings->saveIfNeeded();
            }};
}

void store_consent_defaults (const Settings_store& store, Consent_keys keys)
{
    if (store.values == nullptr)
        return;
    // Only missing keys are written, so a choice already made survives, and the file is saved at
    // most once.
    bool changed = false;
    if (!store.values->containsKey (crash_upload_key))
    {
        store.values->setValue (crash_upload_key, "ask");
        changed = true;
    }
    if (keys == Consent_keys::crash_reports_and_telemetry && !store.values->containsKey (telemetry_enabled_key))
    {
        store.values->setValue (telemetry_enabled_key, "0");
        changed = true;
    }
    if (changed && store.save)
        store.save();
}

Crash_upload_consent crash_upload_consent (const juce::PropertySet* values)
{
    const auto value = values != nullptr ? values->getValue (crash_upload_key, "ask") : juce::String ("ask");
    // The comparison is case-sensitive: "Always" still means ask.
    if (value == "always")
        return Crash_upload_consent::always;
    if (value == "never")
        return Crash_upload_consent::never;
    return Crash_upload_consent::ask;
}

bool telemetry_enabled (const juce::PropertySet* values)
{
    // Only the exact text "1" switches telemetry on; "true" does not.
    return values != nullptr && values->getValue (telemetry_enabled_key, "0") == "1";
}
} // namespace diagnostics
