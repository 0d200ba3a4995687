/*
 * Tells whether a preset's bytes can be read as settings with a usable speaker setup, returning an
 * empty string when they can and the reason when not.
 */
#include "Preset_check.h"

#include <gen-cpp/orvane_types.h>

#include "orvn_model/Model_serialisation.h"
#include "zk_utils/Block_text.h"
#include "zk_utils/Settings_codec.h"

juce::String preset_problem (const juce::MemoryBlock& bytes)
{
    try
    {
        const auto decoded = zk::decode_settings (bytes.getData(), bytes.getSize());
        if (!decoded.properties.has_value())
            return juce::String (decoded.problem);
        const auto state = (*decoded.properties)["processor_state"];
        // Settings without a stored speaker setup are acceptable.
        if (state.isEmpty())
            return {};
        const auto setup = zk::decode_block_text (state);
        if (!setup.has_value())
            return "its speaker setup is not base-64 text";
        // Decoded only to see whether it throws; the result is dropped, and a failure becomes text
        // for loadPreset to show.
        zk::orvane::model::from_memory<zk::orvane::model::Speaker_setup> (
            static_cast<const uint8_t*> (setup->getData()), static_cast<uint32_t> (setup->getSize()));
    }
    catch (const std::exception& e)
    {
        return juce::String ("its speaker setup does not read: ") + e.what();
    }
    return {};
}
