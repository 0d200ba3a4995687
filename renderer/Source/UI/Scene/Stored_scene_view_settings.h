#pragma once

#include "orvn_scene_view/Scene_view_settings.h"

// The scene view's camera kept in the program's user settings file.
class Stored_scene_view_settings : public Scene_view_settings
{
public:
    double get_double (const char* key, double fallback) override;
    bool get_bool (const char* key, bool fallback) override;
    void set_double (const char* key, double value) override;
    void set_bool (const char* key, bool value) override;
};
