// An automation file's bytes: decoding gives one automation with finite, ordered times and
// finite positions, or a reason; never a crash, a hang or unbounded memory.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "DSP/Player/Automation_codec.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    // A smaller cap than the program's keeps each run quick; the limits are the same code.
    const auto decoded = zk::decode_automation (data, size, std::size_t{16} << 20);
    if (!decoded.automation)
        return 0;
    for (const auto& [time, frame] : decoded.automation->frames)
    {
        if (!std::isfinite (time))
            std::abort();
        for (const auto& [step, diffs] : frame.diffs)
        {
            if (!std::isfinite (step))
                std::abort();
            for (const auto& diff : diffs)
                if (diff.__isset.full_position &&
                    !(std::isfinite (diff.full_position.x) && std::isfinite (diff.full_position.y) &&
                      std::isfinite (diff.full_position.z)))
                    std::abort();
        }
    }
    // What decodes encodes and decodes to the same.
    const auto again = zk::encode_automation (*decoded.automation);
    const auto round = zk::decode_automation (reinterpret_cast<const uint8_t*> (again.data()), again.size());
    if (!round.automation || !(*round.automation == *decoded.automation))
        std::abort();
    return 0;
}
