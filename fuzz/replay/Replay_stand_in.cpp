// A fuzz target for checking the replay itself: tidy, or with one of the faults libFuzzer
// stops a target for before it fuzzes (see CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static_cast<void> (data);
    static_cast<void> (size);
#if defined(ORVN_STAND_IN_ABORTS_ON_EMPTY)
    if (size == 0)
        std::abort();
#elif defined(ORVN_STAND_IN_WRITES_INTO_ITS_INPUT)
    if (size > 0)
        const_cast<std::uint8_t*> (data)[size - 1] ^= 1;
#endif
    return 0;
}
