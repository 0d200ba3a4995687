#pragma once

#include <juce_core/juce_core.h>

namespace diagnostics
{
// The user's choices in the settings store. Both keys are written with their defaults at
// the first start, so that they exist to be set from the command line.
enum class Crash_upload_consent
{
    ask, // keep the records for the user to decide
    always,
    never, // delete the records unsent
};

inline constexpr const char* crash_upload_key = "crashReports.upload";
inline constexpr const char* telemetry_enabled_key = "telemetry.enabled";

void store_consent_defaults();
// Anything but "always" or "never" counts as "ask": nothing sent, nothing deleted.
Crash_upload_consent crash_upload_consent();
bool telemetry_enabled();
} // namespace diagnostics
