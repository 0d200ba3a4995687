/*
 * Compares each source snapshot with the last accepted one and files the differences by time under
 * the newest key frame.
 */
#include "Scene_automation_recorder.h"

#include <iostream>

#include "orvn_model/SourceStateSynchroniser.h"

namespace model = zk::orvane::model;

void Scene_automation_recorder::add_step (double t, const Source* sources, std::size_t count)
{
    const std::vector<Source> current (sources, sources + count);
    const bool first = recorded.frames.empty();
    if (!first && (current.size() != lastSources.size() || current == lastSources))
        return;

    // After a key frame of 200 estimated bytes, later diffs totalling 2000 still join it; above
    // that, the next changed step opens another.
    const bool key_frame = first || bytesSinceKeyFrame > key_frame_budget * lastKeyFrameSize;
    // Default sources give the first comparison a baseline of equal length.
    if (first)
        lastSources.assign (current.size(), Source());
    if (key_frame)
    {
        recorded.frames.try_emplace (t);
        recorded.__isset.frames = true;
        bytesSinceKeyFrame = 0;
        std::clog << "wrote key frame" << std::endl;
    }

    int total = 0;
    auto diffs = model::SourceStateSynchroniser::computeDiffs (lastSources, current, key_frame, total);
    if (!diffs.empty())
    {
        // The map's last entry is the current key frame only while step times ascend.
        auto& frame = recorded.frames.rbegin()->second;
        frame.diffs[t] = std::move (diffs);
        frame.__isset.diffs = true;
        total += 3;
    }
    if (key_frame)
        lastKeyFrameSize = total;
    else
        bytesSinceKeyFrame += total;
    lastSources = current;
}
