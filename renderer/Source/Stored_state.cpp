/*
 * Turns two stored texts back into a speaker setup and a device description. Empty text counts as
 * nothing stored and gives no reason; speaker text that cannot be read comes back with one, while
 * unusable device text simply gives null.
 */
#include "Stored_state.h"

#include "orvn_model/Model_serialisation.h"

namespace model = zk::orvane::model;

Stored_setup read_stored_speaker_setup (const juce::String& text)
{
    if (text.isEmpty())
        return {};
    juce::MemoryBlock bytes;
    // This reads JUCE's own form, a byte count and a dot ahead of the data, not standard base-64.
    if (!bytes.fromBase64Encoding (text))
        return {std::nullopt, "not base-64 text"};
    try
    {
        return {model::from_memory<model::Speaker_setup> (static_cast<const uint8_t*> (bytes.getData()),
                                                          static_cast<uint32_t> (bytes.getSize())),
                {}};
    }
    catch (const std::exception& e)
    {
        return {std::nullopt, e.what()};
    }
}

std::unique_ptr<juce::XmlElement> read_stored_device_state (const juce::String& text)
{
    if (text.isEmpty())
        return nullptr;
    auto xml = juce::parseXML (text);
    // Anything else would make the device manager fall back to a device of its choosing.
    if (xml == nullptr || !xml->hasTagName ("DEVICESETUP"))
        return nullptr;
    return xml;
}
