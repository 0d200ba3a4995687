#pragma once

// Where a scene view keeps its camera between runs. The view reads and writes only through
// this, so a program without ORVN's settings store can embed the view and persist nothing.
class Scene_view_settings
{
public:
    virtual ~Scene_view_settings() = default;

    virtual double get_double (const char* key, double fallback) = 0;
    virtual bool get_bool (const char* key, bool fallback) = 0;
    // Only sets the value; saving the file is the store's business.
    virtual void set_double (const char* key, double value) = 0;
    virtual void set_bool (const char* key, bool value) = 0;
};
