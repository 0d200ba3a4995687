#pragma once

#include <cstddef>
#include <vector>

#include <gen-cpp/orvane_types.h>

// Turns the steps of an object-based take into scene automation: a key frame with every
// source's complete state first, then only the changed fields of the changed sources, and
// a new key frame once the changes since the last one, in estimated encoded bytes, exceed
// ten times that key frame's size. Runs off the audio thread, one step at a time in step
// order.
class Scene_automation_recorder
{
public:
    using Source = zk::orvane::model::Source;

    static constexpr int key_frame_budget = 10;

    // One step at time t (seconds of audio in the take) with the live sources in ascending
    // channel order. A step whose source count differs from the last one's is not recorded
    // (the recorder cancels such a take before it gets here).
    void add_step (double t, const Source* sources, std::size_t count);

    const zk::orvane::model::SceneAutomation& automation() const noexcept { return recorded; }
    bool has_frames() const noexcept { return !recorded.frames.empty(); }

private:
    zk::orvane::model::SceneAutomation recorded;
    std::vector<Source> lastSources;
    int bytesSinceKeyFrame = 0;
    int lastKeyFrameSize = 0;
};
