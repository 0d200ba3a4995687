#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace AnalogEQ
{
// A cache of at most Capacity values keyed by byte strings. Entries leave in the order they
// were inserted, whether or not they were looked up since: a lookup never reorders.
template <typename Value, std::size_t Capacity> class LRUCache
{
public:
    const Value* find (const std::string& key) const
    {
        const auto found = positions.find (key);
        return found == positions.end() ? nullptr : &found->second->second;
    }

    // A key already held gets the new value and counts as newly inserted.
    void insert (const std::string& key, Value value)
    {
        if (const auto found = positions.find (key); found != positions.end())
        {
            entries.erase (found->second);
            positions.erase (found);
        }
        entries.emplace_front (key, std::move (value));
        positions[key] = entries.begin();
        if (positions.size() > Capacity)
        {
            positions.erase (entries.back().first);
            entries.pop_back();
        }
    }

    std::size_t size() const { return entries.size(); }

private:
    std::list<std::pair<std::string, Value>> entries;
    std::unordered_map<std::string, typename std::list<std::pair<std::string, Value>>::iterator> positions;
};
} // namespace AnalogEQ
