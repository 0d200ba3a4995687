#pragma once

#include <vector>

#include <gen-cpp/orvane_types.h>

#include "orvn_geometry/Processed_speakers.h"

namespace zk::orvane::model
{
// Turns the speakers of one group into what panning over them needs: usable
// speakers (finite position and gain) sorted by position, duplicates of a position
// dropped, copies added to layouts of one or two speakers, the horizontal outline
// marked (extrude_to_bottom) and extruded to a floor twin at y = -1, then the
// panning triangles over all of them and, when `compute_safe_zone` is set, the
// listener's safe zone and its centre. Idempotent on its own output: feeding
// `speakers` of a result back in gives the same `speakers` again.
//
// Geometric failures are no errors: a layout that cannot be triangulated logs one
// line and comes back with empty triangles and safe zone and centre (0, 0, 0).
Processed_speakers post_process_speakers (const std::vector<Speaker>& speakers, bool compute_safe_zone);

// Removes, keeping the order of the rest, the speakers that post_process_speakers
// synthesised: a name that is another listed speaker's name plus " copy 1",
// " copy 2", " copy" or " extruded", at the position that speaker's copy or floor
// twin gets. Real speakers with such names elsewhere, or on the floor, stay.
void remove_synthesized (std::vector<Speaker>& speakers);
} // namespace zk::orvane::model
