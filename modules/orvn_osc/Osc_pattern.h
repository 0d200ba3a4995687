#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// An OSC address pattern compiled once and matched against addresses in time linear in
// pattern x address, whatever its wildcards: each '/'-separated part becomes a small
// automaton that is run over the address part with all its states at once, so a pattern
// of many stars costs no more than as many letters. Wildcards within a part: '?' (any
// one character), '*' (any run), "[abc]", "[a-z]", "[!abc]" (one character of a set or
// not of it) and "{one,two}" (one of the words). A pattern without wildcards matches its
// own text only. The results are those of JUCE's recursive matcher for every pattern
// whose wildcards it reads the same way.
class Osc_pattern
{
public:
    // Patterns longer than this are refused without being read: matching work grows
    // with the pattern, and no address of ours comes near it.
    static constexpr std::size_t max_length = 1024;

    explicit Osc_pattern (std::string_view pattern);

    bool matches (std::string_view address) const;

    // The fewest characters an address it matches can have: a pattern that needs more
    // than the longest address on offer matches none of them.
    std::size_t shortest_match() const { return shortest; }
    // Too long to be read, or malformed (an unclosed set, a range with no start):
    // it matches nothing.
    bool matches_nothing() const { return refused; }

private:
    struct State
    {
        enum class Kind
        {
            one_of, // consumes one character of `characters`, goes to `next`
            star,   // consumes any character and stays, or goes on to `next` unconsumed
            fork,   // goes on unconsumed to each of `branches`
            accept
        };
        Kind kind = Kind::accept;
        std::bitset<256> characters;
        std::size_t next = 0;
        std::vector<std::size_t> branches;
    };

    struct Part
    {
        std::vector<State> states; // states[0] is the start
        std::size_t shortest = 0;
    };

    bool compile_part (std::string_view text, Part& part) const;
    static bool run (const Part& part, std::string_view text);

    std::string literal; // the whole pattern, trailing '/' removed, when it has no wildcard
    bool has_wildcards = false;
    bool refused = false;
    std::size_t shortest = 0;
    std::vector<Part> parts;
};
