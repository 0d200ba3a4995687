// Opens arbitrary bytes as an HRIR archive and loads every set it lists. Sizes claimed by
// the archive or the sample data must not size allocations.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <thrift/Thrift.h>

#include "DSP/HRTF/model/HRTFDatabase.h"
#include "Framework_runtime.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Sample data is read through the program's audio format registry, a singleton.
    keep_framework_until_exit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const HRTFDatabase database (data, size);
    for (const auto& name : database.names)
    {
        try
        {
            database.loadDataset (name.toStdString());
        }
        catch (const apache::thrift::TException&)
        {
        }
        catch (const std::runtime_error&)
        {
        }
    }
    return 0;
}
