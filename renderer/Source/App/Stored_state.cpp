// Program shell. Start-up: the stored setup and device choice, read back.

#include "Stored_state.h"

#include <string_view>

#include "orvn_model/Model_serialisation.h"
#include "zk_utils/Block_text.h"
#include "zk_utils/Stored_xml.h"

namespace model = zk::orvane::model;

Stored_setup read_stored_speaker_setup (const juce::String& text)
{
    if (text.isEmpty())
        return {};
    try
    {
        const auto bytes = zk::decode_block_text (text);
        if (!bytes.has_value())
            return {std::nullopt, "not base-64 text"};
        return {model::from_memory<model::Speaker_setup> (static_cast<const uint8_t*> (bytes->getData()),
                                                          static_cast<uint32_t> (bytes->getSize())),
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
    // A device setup is two levels deep; the parser recurses once a level, so a deep one
    // overflows the stack at every start.
    constexpr int deepest_nesting = 16;
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (!zk::storedXmlIsSafeToParse (bytes, deepest_nesting))
        return nullptr;
    std::unique_ptr<juce::XmlElement> xml;
    try
    {
        xml = juce::parseXML (text);
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
    // Anything else would make the device manager fall back to a device of its choosing.
    if (xml == nullptr || !xml->hasTagName ("DEVICESETUP"))
        return nullptr;
    return xml;
}
