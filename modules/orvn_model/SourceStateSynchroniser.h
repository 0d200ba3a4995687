#pragma once

#include <vector>

#include <gen-cpp/orvane_types.h>

namespace zk::orvane::model
{
// The one codec for source changes: between the renderer and its plug-ins, in
// recorded automation and in playback. Numeric fields travel as 16-bit codes.
class SourceStateSynchroniser
{
public:
    // Carries the fields of now that differ from old (all of them when all_fields is
    // set). Adds the diff's size estimate to bytes, which it never resets; adding 0
    // means the diff carries nothing.
    static SourceDiff computeDiff (const Source& old, const Source& now, int source_index, bool all_fields, int& bytes);

    // Writes the carried fields into source. The name goes into source's existing
    // name storage (128 bytes in the renderer) without allocating.
    static void applyDiff (Source& source, const SourceDiff& diff, int channel_offset);

    // One diff per index that changed, in index order; each adds its estimate plus 3.
    static std::vector<SourceDiff>
    computeDiffs (const std::vector<Source>& old, const std::vector<Source>& now, bool all_fields, int& bytes);

    // Applies each diff to the source its source_index names; other indexes are skipped.
    static void applyDiffs (std::vector<Source>& sources, const std::vector<SourceDiff>& diffs, int channel_offset);
};
} // namespace zk::orvane::model
