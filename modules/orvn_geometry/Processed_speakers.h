#pragma once

#include <vector>

#include <gen-cpp/orvane_types.h>

#include "orvn_geometry/Triangle.h"
#include "orvn_math/Vec.h"

namespace zk::orvane::model
{
// One speaker group made ready for panning by post_process_speakers. Coordinates
// are room space in metres: x to the right, y up (0 at ear height), z front/back.
struct Processed_speakers
{
    // The speakers exactly as given, same order.
    std::vector<Speaker> input_speakers;
    // The usable speakers sorted by position without duplicates, followed by the
    // synthesised ones (copies that widen layouts of one or two speakers, and
    // twins of the outline speakers on the floor at y = -1). A synthesised speaker
    // shares the output channel of the speaker it was made from.
    std::vector<Speaker> speakers;
    // Panning triangles over `speakers` (their indices refer to it), normals
    // pointing outwards; empty when the layout cannot be triangulated.
    std::vector<triangulation::Triangle> triangles;
    // Faces of the listener's safe zone (use their vertices, not their indices);
    // empty when there is none or it was not asked for.
    std::vector<triangulation::Triangle> safe_zone;
    // Listener reference: the safe-zone centre, else the centroid of `speakers`,
    // else (0, 0, 0).
    Vec3f center{};
};
} // namespace zk::orvane::model
