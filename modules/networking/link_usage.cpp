#include "link_usage.h"

#include <algorithm>

namespace vintrel::networking
{
std::size_t link_usage::added_by (const std::string& piece) const
{
    return holders.count (&piece) > 0 ? 0 : piece.size();
}

void link_usage::hold (const std::string& piece)
{
    if (holders[&piece]++ == 0)
        queued_write_bytes += piece.size();
}

void link_usage::release (const std::string& piece)
{
    const auto found = holders.find (&piece);
    if (found == holders.end() || --found->second > 0)
        return;
    holders.erase (found);
    queued_write_bytes -= std::min (queued_write_bytes, piece.size());
}
} // namespace vintrel::networking
