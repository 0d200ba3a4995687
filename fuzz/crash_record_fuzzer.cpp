// Crash records are read at every start from files a crash may have left half written:
// the side file and the minidump reader must take any bytes.
#include "sentry_juce/Crash_record.h"
#include "sentry_juce/Minidump_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    diagnostics::read_minidump (data, size);
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));
    if (const auto info = diagnostics::parse_crash_info (text))
        diagnostics::parse_crash_info (diagnostics::format_crash_info (*info));
    return 0;
}
