// Decodes the model structs the program reads from files (speaker setups, scene
// presets, HRIR datasets, automation) from arbitrary bytes. The first byte picks the
// struct; decoding may fail with a Thrift exception, never crash or run away.
#include <cstddef>
#include <cstdint>

#include <gen-cpp/hrtf_types.h>
#include <gen-cpp/orvane_types.h>
#include <thrift/Thrift.h>

#include "orvn_model/Model_serialisation.h"

namespace
{
template <typename T> void decode_and_reencode (const uint8_t* data, std::size_t size)
{
    try
    {
        const auto decoded = zk::orvane::model::from_memory<T> (data, static_cast<uint32_t> (size));
        // What decodes must encode and decode again to the same value.
        const auto bytes = zk::orvane::model::to_string (decoded);
        const auto again = zk::orvane::model::from_memory<T> (reinterpret_cast<const uint8_t*> (bytes.data()),
                                                              static_cast<uint32_t> (bytes.size()));
        if (zk::orvane::model::to_string (again) != bytes)
            __builtin_trap();
    }
    catch (const apache::thrift::TException&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto* body = data + 1;
    const auto body_size = size - 1;
    switch (data[0] % 5)
    {
    case 0:
        decode_and_reencode<zk::orvane::model::Speaker_setup> (body, body_size);
        break;
    case 1:
        decode_and_reencode<zk::orvane::model::ScenePreset> (body, body_size);
        break;
    case 2:
        decode_and_reencode<zk::orvane::model::hrtf::Dataset> (body, body_size);
        break;
    case 3:
        decode_and_reencode<zk::orvane::model::SceneAutomation> (body, body_size);
        break;
    default:
        decode_and_reencode<zk::orvane::model::SourceDiff> (body, body_size);
        break;
    }
    return 0;
}
