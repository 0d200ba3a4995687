/*
 * Stores a speaker setup and a start page in the settings file under a given folder. The settings
 * roots are set before the instance is first fetched, and the instance is deleted before
 * returning, so that a later call can work on another folder.
 */
#include "Dome_settings.h"

#include <iostream>

#include <juce_events/juce_events.h>

#include "geometry/Standard_layouts.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_model/Model_serialisation.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Settings_keys.h"

namespace program_bench
{
bool write_dome_settings (const std::string& config_home, int page, Bench_setup bench_setup)
{
    const juce::ScopedJuceInitialiser_GUI juce_runtime;
    auto setup = zk::orvane::model::get_default_speaker_setup();
    // Only the speakers of this group are replaced; the rest of the setup keeps its defaults.
    setup.groups.at (std::size_t (zk::orvane::model::Speaker_type::SPEAKER)).speakers = standard_layouts::dome_64();
    const auto bytes = zk::orvane::model::to_string (setup);

    const juce::File root (config_home);
    zk::AppProperties::user_root = root;
    zk::AppProperties::system_root = root;
    bool saved = false;
    if (auto* settings = zk::AppProperties::getInstance()->getUserSettings())
    {
        if (bench_setup == Bench_setup::dome)
            settings->setValue ("processor_state", juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());
        if (page >= 0)
            settings->setValue (zk::settings_keys::main_window_active_tab, page);
        // Also true when no value was changed, as for binaural with a negative page.
        saved = settings->saveIfNeeded();
    }
    zk::AppProperties::deleteInstance();
    if (!saved)
        std::cerr << "cannot write the settings under " << config_home << std::endl;
    return saved;
}
} // namespace program_bench
