// What LOAD does with the bytes of a ".speaker_setup" file before anything is applied: decode
// the setup, refuse broken text, complete its groups, post-process its layouts and validate
// it. A file may be refused or reported invalid; nothing may crash, hang or grow without bound.
#include <cstddef>
#include <cstdint>

#include "UI/Setup/Speaker_setup_file.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const auto checked = check_speaker_setup_bytes (data, size);
    // A refused file always says why.
    if (!checked.contents.setup && checked.contents.failure.isEmpty())
        __builtin_trap();
    return 0;
}
