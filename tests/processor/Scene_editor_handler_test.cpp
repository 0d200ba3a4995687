/*
 * Checks the paired tables in which the scene editor handler records hovers, drags and focuses:
 * one leads from an id to the source it holds, the other from a source's channel back to that id.
 * An empty entry is a null pointer in the first and -1 in the second. Both sides have to change
 * together, and a call that is refused must leave both as they were.
 */
#include <gtest/gtest.h>

#include "orvn_scene_view/Scene_editor_handler.h"

namespace
{
using Source = zk::orvane::model::Source;

// The base bookkeeping alone, over a table of its own.
class Table_owner : public Scene_editor_handler
{
public:
    // The id tables are indexed by channel, so giving each source its own index as channel lets a
    // test look up sources[5] as entry 5.
    Table_owner()
    {
        for (int i = 0; i < 8; ++i)
            sources[static_cast<std::size_t> (i)].channel = i;
    }
    // The functions run at once and without a lock, which is enough here because the tests use a
    // single thread.
    void write_locked_call (const std::function<void()>& fn) override { fn(); }
    void read_locked_call (const std::function<void()>& fn) override { fn(); }
    void for_each_source (const std::function<bool (const Source&)>&) override {}
    Matrix44f get_source_transform() const override { return {}; }

    const Source_table& hovers() const { return hover_sources; }
    const Id_table& hover_table() const { return hover_ids; }
    const Source_table& focuses() const { return focus_sources; }
    const Id_table& focus_table() const { return focus_ids; }

    std::array<Source, 8> sources;
};
} // namespace

TEST (Scene_editor_handler, hover_begin_and_end_leave_both_tables_empty)
{
    Table_owner owner;
    owner.on_hover_begin (owner.sources[5], 0);
    EXPECT_EQ (owner.hovers()[0], &owner.sources[5]);
    EXPECT_EQ (owner.hover_table()[5], 0);
    owner.on_hover_end (0);
    EXPECT_EQ (owner.hovers()[0], nullptr);
    EXPECT_EQ (owner.hover_table()[5], -1);
}

// The drag id is first_osc_id + 5 = 69, while the same source is hovered under id 0. Ending the
// drag must clear only the drag's pair and leave the hover's.
TEST (Scene_editor_handler, hover_and_drag_pairs_hold_their_own_entries)
{
    Table_owner owner;
    owner.on_hover_begin (owner.sources[5], 0);
    owner.on_drag_begin (owner.sources[5], Scene_editor_handler::first_osc_id + 5);
    EXPECT_TRUE (owner.is_dragged (5));
    EXPECT_EQ (owner.get_dragged_source (69), &owner.sources[5]);
    EXPECT_EQ (owner.hover_table()[5], 0);

    owner.on_drag (owner.sources[5], {}, 69);
    EXPECT_EQ (owner.get_dragged_source (69), &owner.sources[5]);
    owner.on_drag_end (69);
    EXPECT_FALSE (owner.is_dragged (5));
    EXPECT_EQ (owner.hover_table()[5], 0);
}

// The first focus wins from both sides: an id that holds a source takes no second one, and a
// source that has an id takes no second id.
TEST (Scene_editor_handler, a_second_focus_under_a_taken_id_changes_nothing)
{
    Table_owner owner;
    owner.on_focus (owner.sources[1], 3);
    owner.on_focus (owner.sources[2], 3);
    EXPECT_EQ (owner.focuses()[3], &owner.sources[1]);
    EXPECT_EQ (owner.focus_table()[2], -1);
    // The same source under a second id is refused too.
    owner.on_focus (owner.sources[1], 4);
    EXPECT_EQ (owner.focuses()[4], nullptr);
    EXPECT_EQ (owner.focus_table()[1], 3);
}

TEST (Scene_editor_handler, out_of_range_ids_and_channels_change_nothing)
{
    Table_owner owner;
    Source stray;
    stray.channel = 300;
    // Each case has one thing wrong: the id for the table's own sources, the channel for the stray
    // one, whose id 0 is fine. Without a range check these would index outside the tables.
    const struct
    {
        const Source* source;
        int id;
    } cases[] = {{&owner.sources[1], -1}, {&owner.sources[1], 320}, {&stray, 0}, {&owner.sources[0], 100000}};
    for (const auto& c : cases)
    {
        owner.on_hover_begin (*c.source, c.id);
        owner.on_drag_begin (*c.source, c.id);
        owner.on_hover_end (c.id);
        owner.on_drag_end (c.id);
    }
    for (const auto* held : owner.hovers())
        EXPECT_EQ (held, nullptr);
    for (int id : owner.hover_table())
        EXPECT_EQ (id, -1);
    // These take channels, unlike the lookup by id below, so their upper bound is 256 and not 320.
    EXPECT_FALSE (owner.is_dragged (-1));
    EXPECT_FALSE (owner.is_dragged (256));
    EXPECT_EQ (owner.get_dragged_source (320), nullptr);
    // An end for an id that holds nothing is refused.
    owner.on_blur (7);
    EXPECT_EQ (owner.focus_table()[0], -1);
}
