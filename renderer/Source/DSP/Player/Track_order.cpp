/*
 * Steps an index through a list; a random draw already lies within 0..count-1, so just the ordered
 * steps can wrap or end.
 */
#include "Track_order.h"

int next_track_index (int current, int count, bool random, bool repeat, juce::Random& random_generator)
{
    // nextInt needs a positive bound, so this comes first.
    if (count <= 0)
        return -1;
    int next = random ? random_generator.nextInt (count) : current + 1;
    if (next >= count)
        next = repeat ? 0 : -1;
    return next;
}

int previous_track_index (int current, int count, bool random, bool repeat, juce::Random& random_generator)
{
    if (count <= 0)
        return -1;
    int previous = random ? random_generator.nextInt (count) : current - 1;
    if (previous < 0)
        previous = repeat ? count - 1 : -1;
    return previous;
}
