#include "Consent.h"

#include "zk_utils/AppProperties.h"

namespace diagnostics
{
void store_consent_defaults()
{
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    if (settings == nullptr)
        return;
    bool changed = false;
    if (!settings->containsKey (crash_upload_key))
    {
        settings->setValue (crash_upload_key, "ask");
        changed = true;
    }
    if (!settings->containsKey (telemetry_enabled_key))
    {
        settings->setValue (telemetry_enabled_key, "0");
        changed = true;
    }
    if (changed)
        settings->saveIfNeeded();
}

Crash_upload_consent crash_upload_consent()
{
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    const auto value = settings != nullptr ? settings->getValue (crash_upload_key, "ask") : juce::String ("ask");
    if (value == "always")
        return Crash_upload_consent::always;
    if (value == "never")
        return Crash_upload_consent::never;
    return Crash_upload_consent::ask;
}

bool telemetry_enabled()
{
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    return settings != nullptr && settings->getValue (telemetry_enabled_key, "0") == "1";
}
} // namespace diagnostics
