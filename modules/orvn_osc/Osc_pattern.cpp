/*
 * Compiles an OSC address pattern once and then tests addresses against it. A pattern without
 * wildcards is kept as text and compared directly; otherwise each part between slashes becomes its
 * own small automaton, and an address matches when its parts pass these one by one. Compiling also
 * adds up the fewest bytes a matching address can have, which lets a caller turn a pattern away
 * before trying any address. A malformed or overlong pattern is marked refused and matches
 * nothing.
 */
#include "orvn_osc/Osc_pattern.h"

#include <limits>

namespace
{
// Applied to pattern and address alike, so "/a/b/" and "/a/b" are equal; "/" becomes empty.
std::string_view without_trailing_slashes (std::string_view text)
{
    while (!text.empty() && text.back() == '/')
        text.remove_suffix (1);
    return text;
}

// The non-empty parts between slashes, as JUCE splits addresses.
template <typename Visit> std::size_t for_each_part (std::string_view text, Visit&& visit)
{
    // Counts only the parts that the visitor accepts, and stops at the first it turns down. In
    // "/a//b" the empty stretches before "a" and between the slashes are skipped, so the count is
    // 2.
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= text.size())
    {
        auto end = text.find ('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
        {
            if (!visit (text.substr (start, end - start)))
                return count;
            ++count;
        }
        start = end + 1;
    }
    return count;
}

// Closing brackets count too, so a pattern with a stray one is compiled, where it stands for
// itself.
constexpr bool is_wildcard (char c)
{
    return c == '*' || c == '?' || c == '{' || c == '}' || c == '[' || c == ']';
}
} // namespace

Osc_pattern::Osc_pattern (std::string_view pattern)
{
    if (pattern.size() > max_length)
    {
        refused = true;
        // The largest value makes the pattern longer than any address in a length comparison.
        shortest = std::numeric_limits<std::size_t>::max();
        return;
    }
    pattern = without_trailing_slashes (pattern);
    for (const auto c : pattern)
        has_wildcards = has_wildcards || is_wildcard (c);
    if (!has_wildcards)
    {
        literal = std::string (pattern);
        shortest = literal.size();
        return;
    }
    for_each_part (pattern,
                   [this] (std::string_view text)
                   {
                       Part part;
                       if (!compile_part (text, part))
                       {
                           refused = true;
                           return false;
                       }
                       shortest += 1 + part.shortest;
                       parts.push_back (std::move (part));
                       return true;
                   });
    if (refused)
    {
        // Parts compiled before the bad one must not stay behind as a shorter pattern.
        parts.clear();
        shortest = std::numeric_limits<std::size_t>::max();
    }
}

bool Osc_pattern::matches (std::string_view address) const
{
    if (refused)
        return false;
    address = without_trailing_slashes (address);
    if (!has_wildcards)
        return address == literal;
    // Parts are paired by position, so a wildcard never reaches across a slash. The index is
    // checked before the part is read, as the address may have more parts than the pattern.
    std::size_t index = 0;
    bool all = true;
    const auto count = for_each_part (address,
                                      [&] (std::string_view text)
                                      {
                                          if (index >= parts.size() || !run (parts[index], text))
                                          {
                                              all = false;
                                              return false;
                                          }
                                          ++index;
                                          return true;
                                      });
    return all && count == parts.size();
}

// Reads one part into a chain of states. Sets and word lists are read as JUCE reads them:
// inside "[]" a '!' first negates, "a-z" is a range, a '-' before ']' is itself; an empty
// set matches without consuming; inside "{}" everything but ',' and '}' is literal.
bool Osc_pattern::compile_part (std::string_view text, Part& part) const
{
    auto& states = part.states;
    const auto one_of = [&] (const std::bitset<256>& characters)
    {
        State state;
        state.kind = State::Kind::one_of;
        state.characters = characters;
        // Points at the state that will be pushed next; one always follows, since the part ends
        // with a closing state.
        state.next = states.size() + 1;
        states.push_back (std::move (state));
        ++part.shortest;
    };
    const auto one = [] (unsigned char c)
    {
        std::bitset<256> set;
        set.set (c);
        return set;
    };

    std::size_t i = 0;
    while (i < text.size())
    {
        const auto c = static_cast<unsigned char> (text[i++]);
        // Any one byte, so a character of several UTF-8 bytes needs as many question marks.
        if (c == '?')
            one_of (std::bitset<256>{}.set());
        else if (c == '*')
        {
            // May match nothing, so it adds nothing to the shortest length.
            State state;
            state.kind = State::Kind::star;
            state.next = states.size() + 1;
            states.push_back (std::move (state));
        }
        else if (c == '[')
        {
            std::bitset<256> set;
            std::size_t count = 0;
            unsigned char last = 0;
            bool negated = false, closed = false;
            const auto add = [&] (unsigned char member)
            {
                set.set (member);
                last = member;
                ++count;
            };
            while (i < text.size() && !closed)
            {
                const auto member = static_cast<unsigned char> (text[i++]);
                if (member == ']')
                    closed = true;
                else if (member == '-')
                {
                    // The range's end is only looked at, not consumed. In "[a-c]" the loop adds b
                    // and c after the a already there, then c is read again as an ordinary member,
                    // which changes nothing in the set. In "[c-a]" the loop adds nothing and the
                    // set is just c and a.
                    const auto end = i < text.size() ? static_cast<unsigned char> (text[i]) : '\0';
                    if (end == ']')
                        add ('-');
                    else if (end == ',' || end == '{' || end == '}' || count == 0)
                        return false;
                    else
                        for (auto from = last; end > from;)
                            add (++from);
                }
                else if (member == '!' && count == 0 && !negated)
                    negated = true;
                else
                    add (member);
            }
            if (!closed)
                return false;
            if (count > 0)
                one_of (negated ? ~set : set);
        }
        else if (c == '{')
        {
            std::vector<std::string_view> words;
            std::size_t start = i;
            bool closed = false;
            while (i < text.size() && !closed)
            {
                const auto member = text[i++];
                if (member == ',' || member == '}')
                {
                    // A closed list has at least one word, as "{}" gives one empty word, so the
                    // minimum taken below is a real length.
                    words.push_back (text.substr (start, i - 1 - start));
                    start = i;
                    closed = member == '}';
                }
            }
            if (!closed)
                return false;
            // Kept as an index, not a reference, because pushing the letters may move the vector's
            // storage.
            const auto fork = states.size();
            states.push_back (State{State::Kind::fork, {}, 0, {}});
            std::vector<std::size_t> ends;
            std::size_t shortest_word = std::numeric_limits<std::size_t>::max();
            bool has_empty = false;
            for (const auto word : words)
            {
                shortest_word = std::min (shortest_word, word.size());
                if (word.empty())
                {
                    has_empty = true;
                    continue;
                }
                states[fork].branches.push_back (states.size());
                for (const auto letter : word)
                    one_of (one (static_cast<unsigned char> (letter)));
                // Each letter raised the shortest length, but only one word is taken: "{ab,c}"
                // goes up by 2 and 1, back down by both, and then up by 1.
                part.shortest -= word.size();
                ends.push_back (states.size() - 1);
            }
            part.shortest += shortest_word;
            // Each word's last letter still leads to the next word and is sent past the list
            // instead. For "{ab,c}" at the start the fork is 0, a and b are 1 and 2, c is 3 and
            // the join 4, so b's next changes from 3 to 4.
            const auto join = states.size();
            for (const auto end : ends)
                states[end].next = join;
            // An empty word goes straight on, so "x{a,}" also matches "x".
            if (has_empty)
                states[fork].branches.push_back (join);
        }
        else
            one_of (one (c));
    }
    // The match state, which must be the default kind of State, as run succeeds on no other.
    states.push_back (State{});
    return true;
}

// Runs the automaton with every live state at once: one pass over the text, each state
// visited at most once per character.
bool Osc_pattern::run (const Part& part, std::string_view text)
{
    const auto& states = part.states;
    std::vector<std::size_t> live, next_live;
    // Filled with the largest value because 0 is a real step, the one before the first byte.
    std::vector<std::size_t> seen (states.size(), std::numeric_limits<std::size_t>::max());
    live.reserve (states.size());
    next_live.reserve (states.size());

    // Adds a state and whatever it reaches without consuming; `step` marks the visits.
    std::vector<std::size_t> stack;
    const auto enter = [&] (std::vector<std::size_t>& into, std::size_t state, std::size_t step)
    {
        stack.push_back (state);
        while (!stack.empty())
        {
            const auto s = stack.back();
            stack.pop_back();
            // Branches can meet in one state, such as the join of a word list; the mark keeps it
            // from being listed twice in a step.
            if (seen[s] == step)
                continue;
            seen[s] = step;
            into.push_back (s);
            if (states[s].kind == State::Kind::star)
                stack.push_back (states[s].next);
            else if (states[s].kind == State::Kind::fork)
                for (const auto branch : states[s].branches)
                    stack.push_back (branch);
        }
    };

    enter (live, 0, 0);
    for (std::size_t step = 1; step <= text.size() && !live.empty(); ++step)
    {
        const auto c = static_cast<unsigned char> (text[step - 1]);
        next_live.clear();
        for (const auto s : live)
        {
            const auto& state = states[s];
            // A star takes the byte by staying live, and entering it again also revives what
            // follows. For "a*b" on "axb", the star and b are live after "a" and after "x", and
            // the last byte adds the match state.
            if (state.kind == State::Kind::star)
                enter (next_live, s, step);
            else if (state.kind == State::Kind::one_of && state.characters.test (c))
                enter (next_live, state.next, step);
        }
        live.swap (next_live);
    }
    // Looked at only after the last byte: a match state has no way on, so "ab" reaches it within
    // "abc" but loses it at c.
    for (const auto s : live)
        if (states[s].kind == State::Kind::accept)
            return true;
    return false;
}
