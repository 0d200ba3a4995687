// Reads arbitrary bytes as ORVNRemote.settings: through the XML reader, the remote's store
// (which moves a file it cannot read aside) and the readers of its two keys. A file that
// reads must write back to bytes that read to the same settings.
#include <cstddef>
#include <cstdint>

#include "Settings/Remote_settings.h"
#include "zk_utils/Settings_xml.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const auto decoded = zk::decode_settings_xml (data, size);
    if (decoded.properties.has_value())
    {
        const auto bytes = zk::encode_settings_xml (*decoded.properties);
        const auto again = zk::decode_settings_xml (bytes.getData(), bytes.getSize());
        if (!again.properties.has_value() || *again.properties != *decoded.properties)
            __builtin_trap();
    }

    static const juce::File folder = juce::File::createTempFile ("remote_settings_fuzzer");
    folder.createDirectory();
    const auto file = folder.getChildFile ("ORVNRemote.settings");
    file.replaceWithData (data, size);
    {
        orvn::remote::Remote_settings store (folder);
        auto& settings = *store.getUserSettings();
        const auto host = orvn::remote::stored_host (settings);
        const auto tab = orvn::remote::stored_active_tab (settings, 3);
        if (decoded.properties.has_value() != file.existsAsFile())
            __builtin_trap();
        if (!decoded.properties.has_value() && (host != "127.0.0.1" || tab != 3))
            __builtin_trap();
    }
    for (const auto& aside : folder.findChildFiles (juce::File::findFiles, false))
        aside.deleteFile();
    return 0;
}
