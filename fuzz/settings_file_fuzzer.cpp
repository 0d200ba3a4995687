// Reads arbitrary bytes as the settings file. A file that reads must write back to bytes
// that read to the same settings.
#include <cstddef>
#include <cstdint>

#include "zk_utils/Settings_codec.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const auto decoded = zk::decode_settings (data, size);
    if (!decoded.properties.has_value())
        return 0;
    const auto bytes = zk::encode_settings (*decoded.properties);
    const auto again = zk::decode_settings (bytes.getData(), bytes.getSize());
    if (!again.properties.has_value() || *again.properties != *decoded.properties)
        __builtin_trap();
    return 0;
}
