/*
 * Counts the output queued over all connections, each shared piece once, and decides from that
 * total whether connections may read on.
 */
#include "link_usage.h"

#include <algorithm>

#include "link_limits.h"

namespace vintrel::networking
{
std::size_t link_usage::added_by (const std::string& piece) const
{
    return holders.count (&piece) > 0 ? 0 : piece.size();
}

void link_usage::hold (const std::string& piece)
{
    // The key is the string's address: two strings with equal text count separately.
    if (holders[&piece]++ == 0)
        queued_write_bytes += piece.size();
}

void link_usage::release (const std::string& piece)
{
    const auto found = holders.find (&piece);
    if (found == holders.end())
        return;
    // Counted even while other queues still hold the piece, since one peer taking it already shows
    // movement.
    ++releases;
    if (--found->second > 0)
        return;
    holders.erase (found);
    queued_write_bytes -= std::min (queued_write_bytes, piece.size());
}

bool link_usage::may_read (const link_limits& limits, std::chrono::steady_clock::time_point now)
{
    // With marks of 4 and 1 MiB, 5 MiB pauses, 2 MiB stays paused and 0.9 MiB resumes.
    if (queued_write_bytes < limits.resume_reading_below)
        state = reading::on;
    else if (state == reading::on && queued_write_bytes > limits.pause_reading_above)
    {
        state = reading::paused;
        releases_seen = releases;
        last_release_seen = now;
    }
    else if (state == reading::paused)
    {
        if (releases != releases_seen)
        {
            releases_seen = releases;
            last_release_seen = now;
        }
        else if (now - last_release_seen > limits.stalled_output_timeout)
            state = reading::forced_on;
    }
    return state != reading::paused;
}
} // namespace vintrel::networking
