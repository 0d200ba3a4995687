#pragma once

#include <cmath>

#include "orvn_math/Vec.h"

namespace zk
{
// The rendered position of a source, which glides towards where the source is.
// Once per block the position takes one linear step of its ramp; then the ramp is
// restarted from there towards the latest position over `ramp_length` steps. The
// rendered position thus covers 1/N of its remaining distance per block (N = ramp
// length): an exponential glide. With N <= 0 it follows at once.
class Position_smoother
{
public:
    const Vec3f& current() const noexcept { return current_value; }
    const Vec3f& target() const noexcept { return target_value; }
    int remaining_steps() const noexcept { return countdown; }
    bool is_smoothing() const noexcept { return countdown > 0; }

    // One step along the running ramp; the last step lands exactly on the target.
    void advance() noexcept
    {
        if (countdown <= 0)
            return;
        --countdown;
        if (countdown > 0)
            current_value += step;
        else
            current_value = target_value;
    }

    // Stops the ramp where it is and sets the length of the next one.
    void restart (int ramp_steps) noexcept
    {
        ramp_length = ramp_steps;
        target_value = current_value;
        countdown = 0;
    }

    // Starts a ramp from the current position to `position` unless it is already
    // there. A step too large for a float jumps instead, so the state stays finite.
    void set_target (const Vec3f& position) noexcept
    {
        if (position == current_value)
            return;
        if (ramp_length <= 0)
        {
            jump_to (position);
            return;
        }
        const Vec3f next_step = (position - current_value) * (1.0f / static_cast<float> (ramp_length));
        if (!std::isfinite (next_step.x) || !std::isfinite (next_step.y) || !std::isfinite (next_step.z))
        {
            jump_to (position);
            return;
        }
        target_value = position;
        countdown = ramp_length;
        step = next_step;
    }

private:
    void jump_to (const Vec3f& position) noexcept
    {
        current_value = target_value = position;
        countdown = 0;
    }

    Vec3f current_value{};
    Vec3f target_value{};
    Vec3f step{};
    int countdown = 0;
    int ramp_length = 0;
};
} // namespace zk
