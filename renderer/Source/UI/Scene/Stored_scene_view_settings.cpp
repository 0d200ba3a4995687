/*
 * Passes the view's reads and writes on to the user settings of the shared AppProperties instance.
 * The file is looked up again on each call, so the object holds no state of its own.
 */
#include "Stored_scene_view_settings.h"

#include "zk_utils/AppProperties.h"
#include "zk_utils/Number_text.h"

namespace
{
juce::PropertiesFile& user_settings()
{
    return *zk::AppProperties::getInstance()->getUserSettings();
}
} // namespace

double Stored_scene_view_settings::get_double (const char* key, double fallback)
{
    return zk::stored_number (user_settings(), key, fallback);
}

bool Stored_scene_view_settings::get_bool (const char* key, bool fallback)
{
    return user_settings().getBoolValue (key, fallback);
}

void Stored_scene_view_settings::set_double (const char* key, double value)
{
    user_settings().setValue (key, value);
}

void Stored_scene_view_settings::set_bool (const char* key, bool value)
{
    user_settings().setValue (key, value);
}
