#pragma once

#include <gen-cpp/orvane_types.h>

namespace zk::orvane::model
{
// Every field of a source and its set flags but the name, which callers copy into storage
// of their own (or not at all) so that no copy allocates on a real-time thread.
inline void copy_all_but_name (const Source& from, Source& to) noexcept
{
    to.position = from.position;
    to.channel = from.channel;
    to.colour = from.colour;
    to.gain = from.gain;
    to.lfe = from.lfe;
    to.volume_attenuation = from.volume_attenuation;
    to.presence_attenuation = from.presence_attenuation;
    to.direct_output_channel = from.direct_output_channel;
    to.__isset = from.__isset;
}
} // namespace zk::orvane::model
