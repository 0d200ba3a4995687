#pragma once

#include <ostream>
#include <vector>

#include "HRTFDatabase.h"

// Which HRIRs of a loaded set can be rendered: a finite direction and radius, finite delays
// from 0 to 1 s, and a frame range with at least one frame inside the sample data. Every
// HRIR left out is reported on log with its index and the reason.
std::vector<bool> usable_hrirs (const HRTFDatabase::LoadedDataset& loaded, std::ostream& log);
