#pragma once

#include <memory>

#include <juce_data_structures/juce_data_structures.h>

#include "zk_utils/Settings_file.h"

namespace orvn::remote
{
// The remote's settings store: ORVNRemote.settings, the framework's properties XML, in
// ${XDG_CONFIG_HOME:-~/.config}/ORVNRemote. Saves replace the file atomically, 3000 ms after
// the last change (the host is saved at once by its tab) and when the store goes; a file
// that cannot be read is moved aside and the defaults apply. ORVN's own store is never
// opened here.
class Remote_settings
{
public:
    static constexpr const char* host_key = "host";
    static constexpr const char* active_tab_key = "main_window_active_tab";
    static constexpr const char* default_host = "127.0.0.1";
    static constexpr int milliseconds_before_saving = 3000;

    // The folder is a seam for tests; by default the program's own.
    explicit Remote_settings (const juce::File& folder = default_folder());
    ~Remote_settings();

    static juce::File default_folder();
    static juce::PropertiesFile::Options storage_options();

    zk::Settings_file* getUserSettings() { return user_settings.get(); }
    const juce::File& file() const { return user_settings->getFile(); }

private:
    std::unique_ptr<zk::Settings_file> user_settings;

    JUCE_DECLARE_NON_COPYABLE (Remote_settings)
};

// What the stored values mean to the program; a missing key gives its default.
juce::String stored_host (const juce::PropertySet& settings);
int stored_active_tab (const juce::PropertySet& settings, int default_tab);
} // namespace orvn::remote
