#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Application_services.h"

// What the main window asks of the program that owns it, beside the services its pages use:
// the menus of its title bar and the device's state for the status line.
class Main_window_host : public Application_services
{
public:
    // The title bar's context menu shows these (Linux has no global menu bar).
    virtual juce::MenuBarModel& menus() = 0;

    virtual bool has_audio_device() const = 0;

    // Of the device's dropout count `xruns`, those since it last changed: the ones a
    // reconfiguration of the device caused are not counted.
    virtual int dropouts_since_device_change (int xruns) = 0;
};
