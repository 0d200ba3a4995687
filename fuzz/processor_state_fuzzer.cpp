// What a stored processor state goes through before it renders: decode the speaker setup,
// complete its groups, refuse values no stage can use, and build the whole render
// configuration for a device. Any step may refuse with an exception; none may crash,
// hang or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <juce_events/juce_events.h>
#include <thrift/Thrift.h>

#include "DSP/Processor/MasteringEQ.h"
#include "DSP/Processor/Render_configuration.h"
#include "DSP/Processor/Vbap_group_mixer.h"
#include "Framework_runtime.h"
#include "orvn_model/Model_serialisation.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Parts of the configuration start timers, which want a message thread to exist.
    keep_framework_until_exit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    static Vbap_group_mixer_factory mixers;
    // The EQ every output EQ follows, made once: it is the program's, not the stored state's.
    static const MasteringEQ main_eq;
    try
    {
        auto setup =
            zk::orvane::model::from_memory<zk::orvane::model::Speaker_setup> (data, static_cast<uint32_t> (size));
        while (setup.groups.size() < 3)
            setup.groups.emplace_back();
        Render_configuration_inputs inputs;
        inputs.setup = &setup;
        inputs.num_inputs = 2;
        inputs.num_outputs = 8;
        inputs.max_block_size = 256;
        inputs.sample_rate = 48000.0;
        inputs.mixers = &mixers;
        inputs.main_eq = &main_eq.processor;
        const auto config = build_render_configuration (inputs);
        if (config->output_channel_map.size() > 1024)
            __builtin_trap();
    }
    catch (const apache::thrift::TException&)
    {
    }
    catch (const std::logic_error&)
    {
    }
    return 0;
}
