/*
 * Generates a synthetic automation take in memory, step by step and source by source. A key step
 * opens a new outer frame, and the steps after it add position-only diffs to that same frame until
 * the next key step. Names, gains and the other fields therefore appear only in the first diffs
 * entry of each frame.
 */
#pragma once

#include <gen-cpp/orvane_types.h>

namespace orvn_test
{
// A take of `sources` sources, each moving at every 0.04 s step for `seconds`, with one key
// frame every `key_frame_seconds` holding every source with all its fields.
inline zk::orvane::model::SceneAutomation moving_sources (int sources, double seconds, double key_frame_seconds = 10.0)
{
    namespace model = zk::orvane::model;
    model::SceneAutomation automation;
    const int steps = static_cast<int> (seconds / 0.04);
    // Must come to at least 1, because the loop divides by it; the default 10 s gives 250.
    const int steps_per_key_frame = static_cast<int> (key_frame_seconds / 0.04);
    model::AutomationFrame* frame = nullptr;
    for (int step = 0; step < steps; ++step)
    {
        const double time = step * 0.04;
        // Step 0 is a key step whatever the spacing, so frame is set before its first use.
        const bool key = step % steps_per_key_frame == 0;
        if (key)
            frame = &automation.frames[time];
        auto& diffs = frame->diffs[time];
        for (int s = 0; s < sources; ++s)
        {
            model::SourceDiff diff;
            diff.source_index = static_cast<int16_t> (s);
            model::CompactPosition position;
            // The remainder keeps x within -10000..9999, which fits 16 bits: step 300 of source 2
            // gives 11122 - 10000 = 1122.
            position.__set_x (static_cast<int16_t> ((step * 37 + s * 11) % 20000 - 10000));
            position.__set_y (static_cast<int16_t> ((step * 13 + s * 7) % 20000 - 10000));
            position.__set_z (static_cast<int16_t> (s));
            diff.__set_position (position);
            if (key)
            {
                diff.__set_name ("Source " + std::to_string (s + 1));
                diff.__set_channel (static_cast<int16_t> (s));
                diff.__set_colour (0x336699 + s);
                diff.__set_gain (1000);
                diff.__set_lfe (0);
                diff.__set_volume_attenuation (0);
                diff.__set_presence_attenuation (0);
                diff.__set_direct_output_channel (-1);
            }
            diffs.push_back (diff);
        }
    }
    return automation;
}
} // namespace orvn_test
