#pragma once

#include <vector>

#include <gen-cpp/hrtf_types.h>
#include <gen-cpp/orvane_types.h>

#include "orvn_math/Vec.h"

namespace zk
{
// The virtual loudspeakers a binaural renderer pans onto: a subset of the measured
// directions of an HRIR set, on a sphere around the listener.
struct Virtual_speakers
{
    // Speaker k has output channel k and was built from HRIR hrir_index[k].
    std::vector<orvane::model::Speaker> speakers;
    std::vector<int> hrir_index;
    // Centre of the sphere: the origin, or 2.5 up when negative elevations are used.
    Vec3f listener_position{};
};

// Chooses the grid of directions from the settings (azimuth and elevation counts below
// 1 count as 1) and places one speaker per usable HRIR on it, in dataset order.
Virtual_speakers make_virtual_speakers (const orvane::model::hrtf::Dataset& dataset,
                                        const std::vector<bool>& usable,
                                        const orvane::model::HRTFSettings& settings);
} // namespace zk
