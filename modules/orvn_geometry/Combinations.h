#pragma once

#include <algorithm>
#include <iterator>

// Visits every k-element subset of a sequence in place, without copying elements:
// the chosen elements are gathered in the first k positions for each visit, and
// the sequence is back in its original order when the enumeration ends.
namespace orvn::detail
{
// The callback, bound to the range that holds the current choice.
template <typename It, typename Callback> struct bound_range
{
    Callback& callback;
    It first;
    It last;

    void operator()() const { callback (first, last); }
};

// Undoes the rotations of one level of combine_discontinuous: the untried elements
// [first, tried) kept their order, the tried ones [tried, last) came back reversed;
// afterwards [first, last) is as it was before the level began.
template <typename It> void rotate_discontinuous (It first, It tried, It last)
{
    std::reverse (tried, last);
    std::rotate (first, tried, last);
}

// Fills the slots [slot, chosen_end) from the pool [slot, pool_end): each pool
// element in turn is rotated into `slot`, the deeper slots choose among the
// elements after it, and it is then parked at the end of the pool so that no
// later choice takes it again. Calls `visit` once per complete choice.
template <typename It, typename Visit> void combine_discontinuous (It slot, It chosen_end, It pool_end, Visit& visit)
{
    if (slot == chosen_end)
    {
        visit();
        return;
    }
    const auto still_needed = std::distance (slot, chosen_end);
    It untried_end = pool_end;
    while (std::distance (slot, untried_end) >= still_needed)
    {
        combine_discontinuous (std::next (slot), chosen_end, untried_end, visit);
        std::rotate (slot, std::next (slot), untried_end);
        --untried_end;
    }
    rotate_discontinuous (slot, untried_end, pool_end);
}

// Calls callback(first, mid) once for every choice of (mid - first) elements of
// [first, last), with the chosen elements in [first, mid) in their original order.
template <typename It, typename Callback> void for_each_combination (It first, It mid, It last, Callback callback)
{
    bound_range<It, Callback> visit{callback, first, mid};
    combine_discontinuous (first, mid, last, visit);
}
} // namespace orvn::detail
