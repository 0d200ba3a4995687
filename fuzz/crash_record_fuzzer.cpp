// Crash records are read at every start from files a crash may have left half written:
// the side file and the minidump reader must take any bytes.
#include "sentry_juce/Crash_record.h"
#include "sentry_juce/Minidump_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    diagnostics::read_minidump (data, size);
    if (const auto info = diagnostics::read_crash_info (data, size))
        diagnostics::parse_crash_info (diagnostics::format_crash_info (*info));
    diagnostics::text_of_bytes (data, size).substring (1);
    return 0;
}
