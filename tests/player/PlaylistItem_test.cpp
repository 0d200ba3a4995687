/*
 * Checks when two playlist items count as the same element: equal start, equal gain and a path
 * equal to the letter, with routing and transform left out. A table of pairs goes through
 * same_element in both orders, then through index_after_change, which has to follow the same rule.
 */
#include <gtest/gtest.h>

#include "DSP/Player/Playlist.h"
#include "player/Player_fixture.h"

namespace player_test
{
namespace
{
    TEST (PlaylistItem, items_are_the_same_element_by_start_gain_and_the_path_as_the_file_system_compares_it)
    {
        const juce::File media ("/media");
        const orvn::Timecode start{0, 0, 5, 0};
        // The first item plays `first` at `start` with a gain of 1.
        struct Pair
        {
            const char* what;
            const char *first, *second;
            orvn::Timecode second_start;
            double second_gain;
            bool other_routing;
            bool same;
        };
        // Apart from the first two rows, a row differs from its partner in one respect, so a
        // failure names the part of the comparison that went wrong.
        const Pair pairs[] = {
            {"the same path", "Show/a.wav", "Show/a.wav", start, 1.0, false, true},
            {"routing and transform aside", "Show/a.wav", "Show/a.wav", start, 1.0, true, true},
            {"the name's letter case", "Show/A.wav", "Show/a.wav", start, 1.0, false, false},
            {"the extension's letter case", "Show/a.WAV", "Show/a.wav", start, 1.0, false, false},
            {"a folder's letter case", "show/a.wav", "Show/a.wav", start, 1.0, false, false},
            {"another folder", "a.wav", "Show/a.wav", start, 1.0, false, false},
            {"another start", "Show/a.wav", "Show/a.wav", {0, 0, 5, 1}, 1.0, false, false},
            {"another gain", "Show/a.wav", "Show/a.wav", start, 0.5, false, false},
        };
        for (const auto& pair : pairs)
        {
            SCOPED_TRACE (pair.what);
            const auto first = item_for (media.getChildFile (pair.first), start);
            auto second = item_for (media.getChildFile (pair.second), pair.second_start, pair.other_routing);
            second.gain = pair.second_gain;
            if (pair.other_routing)
                second.transform.tx = 3.0f;
            EXPECT_EQ (same_element (first, second), pair.same);
            EXPECT_EQ (same_element (second, first), pair.same);
            // Two files told apart by letter case are two items of a list, each found as itself.
            const Playlist both ({first, second});
            // The list is compared with itself, asking for its second item. If both are the same
            // element the first match wins and gives 0; otherwise the item is found as itself at
            // 1.
            EXPECT_EQ (index_after_change (both, 1, both), pair.same ? 0 : 1);
        }
    }
} // namespace
} // namespace player_test
