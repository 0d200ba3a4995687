#pragma once

#include <array>
#include <vector>

#include <gen-cpp/hrtf_types.h>

#include "Measured_set.h"

namespace orvn::hrir
{
// The converted set: the description and the two ears' samples in sample-data order.
struct Converted_set
{
    zk::orvane::model::hrtf::Dataset dataset;
    std::array<std::vector<float>, 2> samples; // full scale is 1.0
};

// Interpolates the measured set onto the 187-direction grid as minimum-phase responses of
// 64 to 128 taps with a short fade-out, and per-ear onset delays with the earlier ear at 0.
Converted_set assemble_dataset (const Measured_set& measured);
} // namespace orvn::hrir
