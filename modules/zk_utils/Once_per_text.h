#pragma once

#include <set>
#include <string>

namespace zk
{
// Remembers the texts already told, so that a condition that repeats (a peer that is away,
// retried several times a second) gives one line, not one per attempt.
class Once_per_text
{
public:
    // True the first time `text` comes since the last forget_all.
    bool first_time (const std::string& text) { return told.insert (text).second; }
    void forget_all() { told.clear(); }

private:
    std::set<std::string> told;
};
} // namespace zk
