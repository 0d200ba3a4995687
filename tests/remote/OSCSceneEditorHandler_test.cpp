// The remote's scene handler fed with scene values, its sends read back by a scripted
// renderer socket.
#include <cmath>
#include <limits>

#include "Remote_fixture.h"
#include "Scene/OSCSceneEditorHandler.h"
#include "Scene_test_support.h"
#include "orvn_math/Matrix44d.h"

namespace scene_handler_test
{
using namespace remote_test;
using orvn::remote::OSCSceneEditorHandler;
using Position = zk::orvane::model::Position;

// Fed in where the renderer would send finite numbers, to show that the handler keeps its previous
// value when such a number arrives.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

Position model_position (double x, double y, double z)
{
    Position p;
    p.__set_x (x);
    p.__set_y (y);
    p.__set_z (z);
    return p;
}

// An array compares and prints as a whole in EXPECT_EQ. The comparison is exact, so expected
// values must be ones the handler stores without rounding.
std::array<double, 3> xyz (const Position& p)
{
    return {p.x, p.y, p.z};
}

class Handler_test : public Remote_fixture
{
protected:
    void SetUp() override
    {
        // The fixture's own setup runs first, as the connect below uses the client it owns. Both
        // callbacks are set before a test sends a scene, so the first change in length is counted
        // too.
        Remote_fixture::SetUp();
        client.connect ("127.0.0.1", 1528);
        handler.onSourcesChanged = [this] { ++sources_changed; };
        // Stores a copy, not a pointer: the handler reports a changed source as it was and then as
        // it is, and both states must outlast the call.
        handler.onSourceChanged = [this] (const auto& source) { changed.push_back (source); };
    }

    // Bounds checked, so a missing slot throws instead of reading past the list. Tests call it
    // again after a scene rather than hold on to the reference, as the list may have grown or
    // shrunk.
    const zk::orvane::model::Source& at (std::size_t k) { return handler.get_sources().at (k); }

    // Every table entry points into the handler's list at a source of the channel it is
    // kept under.
    void expect_tables_sound()
    {
        const auto& list = handler.get_sources();
        // Null passes, as an idle pointer holds no source. The end is exclusive: a pointer left
        // over from a longer list, now one past the last source, fails.
        auto inside = [&] (const zk::orvane::model::Source* s)
        { return s == nullptr || (s >= list.data() && s < list.data() + list.size()); };
        // The ASSERT leaves just this helper, not the test that called it, so one bad entry is
        // reported and the test goes on.
        for (int id = 0; id < Scene_editor_handler::num_ids; ++id)
            for (const auto* s :
                 {handler.hovered_source (id), handler.focused_source (id), handler.dragged_source (id)})
                ASSERT_TRUE (inside (s)) << "id " << id;
    }

    // Declared before the handler, whose time function reads it, and moved by hand so that no test
    // has to wait for real time.
    double clock = 0.0;
    OSCSceneEditorHandler handler{client, [this] { return clock; }};
    int sources_changed = 0;
    std::vector<zk::orvane::model::Source> changed;
};

TEST_F (Handler_test, an_osc_source_becomes_a_model_source_and_a_drag_goes_back_in_osc_axes)
{
    handler.sceneReceived (scene_of ({osc_source (3, {0.5f, 0.25f, 1.0f}, "cello", {0.25f, 0.5f, 1.0f})}));
    // OSC (x, y, z) becomes model (x, z, -y): 0.5, 0.25, 1.0 turns into 0.5, 1.0, -0.25. The
    // channel goes from counting from 1 to counting from 0, so 3 is kept as 2.
    EXPECT_EQ (xyz (at (0).position), xyz (model_position (0.5, 1.0, -0.25)));
    EXPECT_EQ (at (0).channel, 2);
    EXPECT_EQ (at (0).name, "cello");
    EXPECT_EQ (at (0).colour.green, 0.5);

    handler.on_drag_begin (at (0), 0);
    handler.on_drag (at (0), model_position (0.1, 0.2, 0.3), 0);
    const auto sent = renderer.of ("/orvn/source/position");
    ASSERT_EQ (sent.size(), 1u);
    ASSERT_EQ (sent[0].size(), 4);
    EXPECT_EQ (sent[0][0].getInt32(), 3);
    // The way back is (x, -z, y): model 0.1, 0.2, 0.3 leaves as 0.1, -0.3, 0.2, under the channel
    // counted from 1 again.
    EXPECT_FLOAT_EQ (sent[0][1].getFloat32(), 0.1f);
    EXPECT_FLOAT_EQ (sent[0][2].getFloat32(), -0.3f);
    EXPECT_FLOAT_EQ (sent[0][3].getFloat32(), 0.2f);
    // The list takes the dragged position at once and as the doubles given, not as the floats
    // sent, or this exact comparison would fail for 0.1.
    EXPECT_EQ (xyz (at (0).position), xyz (model_position (0.1, 0.2, 0.3)));
}

TEST_F (Handler_test, positions_are_held_while_dragged_and_for_three_scenes_after_a_drag_or_a_first_sight)
{
    const auto at_x = [] (float x) { return scene_of ({osc_source (1, {x, 0, 0})}); };
    handler.sceneReceived (at_x (0.1f));
    // Never dragged: the second scene in the slot creates its age, held for three scenes.
    const double seen[] = {0.1, 0.1, 0.1, 0.5, 0.6};
    for (int k = 0; k < 5; ++k)
    {
        // The x values sent are 0.9, 0.9, 0.4, 0.5 and 0.6. The first three are ignored and the
        // slot stays at 0.1; from the fourth on it follows what is sent.
        handler.sceneReceived (at_x (k >= 2 ? 0.5f + 0.1f * static_cast<float> (k - 3) : 0.9f));
        EXPECT_NEAR (at (0).position.x, seen[k], 1e-6) << "scene " << k;
    }

    // A dragged source never moves.
    handler.on_drag_begin (at (0), 0);
    handler.on_drag (at (0), model_position (-0.5, 0, 0), 0);
    // Six scenes are twice the hold of three, so a hold that ran out during a drag would show
    // here.
    for (int k = 0; k < 6; ++k)
        handler.sceneReceived (at_x (0.9f));
    EXPECT_EQ (at (0).position.x, -0.5);

    // After the last drag: three scenes hold, the fourth follows.
    handler.on_drag (at (0), model_position (-0.25, 0, 0), 0);
    // The drag just before restarts the hold. Ending it lets the age count, so scenes one to three
    // keep -0.25 and the fourth brings 0.9.
    handler.on_drag_end (0);
    for (int k = 0; k < 3; ++k)
    {
        handler.sceneReceived (at_x (0.9f));
        EXPECT_EQ (at (0).position.x, -0.25) << "scene " << k;
    }
    handler.sceneReceived (at_x (0.9f));
    EXPECT_NEAR (at (0).position.x, 0.9, 1e-6);
}

TEST_F (Handler_test, a_longer_list_says_so_once_and_a_changed_colour_gives_old_then_new)
{
    handler.sceneReceived (scene_of ({osc_source (1, {}), osc_source (2, {})}));
    handler.sceneReceived (scene_of ({osc_source (1, {}), osc_source (2, {}), osc_source (3, {})}));
    // One call for the growth from none to two and one for the growth from two to three; new slots
    // are not reported as changed sources as well.
    EXPECT_EQ (sources_changed, 2);
    EXPECT_TRUE (changed.empty());

    handler.sceneReceived (scene_of ({osc_source (1, {}), osc_source (2, {}, {}, {0, 1, 0}), osc_source (3, {})}));
    // The length is still three, so the count stays at 2 and the colour travels through the other
    // callback, called twice for the one source.
    EXPECT_EQ (sources_changed, 2);
    ASSERT_EQ (changed.size(), 2u);
    EXPECT_EQ (changed[0].colour.red, 1.0);
    EXPECT_EQ (changed[1].colour.red, 0.0);
    EXPECT_EQ (changed[1].colour.green, 1.0);
}

TEST_F (Handler_test, a_hovered_source_whose_channel_moves_to_another_slot_is_released_first)
{
    handler.sceneReceived (scene_of ({osc_source (1, {}), osc_source (2, {})}));
    handler.on_hover_begin (at (1), 0);
    handler.on_focus (at (1), 0);
    // The same two channels swap slots. Slot 1 still exists but now carries channel 1, so a
    // pointer left on it would hover a source the user never touched.
    handler.sceneReceived (scene_of ({osc_source (2, {}), osc_source (1, {})}));
    EXPECT_EQ (handler.hovered_source (0), nullptr);
    EXPECT_EQ (handler.focused_source (0), nullptr);
    // Channels are counted from 0 here: 1 is the source sent as channel 2, the one that was
    // hovered.
    EXPECT_FALSE (handler.is_hovered (1));
    expect_tables_sound();
}

TEST_F (Handler_test, non_finite_numbers_keep_the_last_value_and_strange_channels_stay_out_of_the_tables)
{
    // A new slot with a broken position sits at the origin.
    handler.sceneReceived (scene_of ({osc_source (1, {nan, 0, 0}), osc_source (2, {0.5f, 0.5f, 0.5f})}));
    EXPECT_EQ (xyz (at (0).position), xyz (model_position (0, 0, 0)));
    // Four scenes are needed: three fall into the hold after first sight, and the fourth brings x
    // to 0.5.
    for (int k = 0; k < 4; ++k)
        handler.sceneReceived (scene_of ({osc_source (1, {0.5f, 0, 0}), osc_source (2, {0.5f, 0.5f, 0.5f})}));
    EXPECT_EQ (at (0).position.x, 0.5);
    // One infinite component refuses the whole position, which stays at the last good one.
    handler.sceneReceived (scene_of ({osc_source (1, {0.5f, inf, 0}), osc_source (2, {0.5f, 0.5f, 0.5f})}));
    EXPECT_EQ (xyz (at (0).position), xyz (model_position (0.5, 0, 0)));

    // A transform component that is not finite keeps its value.
    orvn::Transform t;
    t.scale = {2, 3, 4};
    t.translation = {0.5f, 0, 0};
    handler.sceneReceived (scene_of ({}, t));
    t.scale = {nan, 5, -inf};
    t.translation = {nan, 1, 0};
    handler.sceneReceived (scene_of ({}, t));
    const auto& g = handler.get_global_transform();
    // Unlike a position, the transform is filtered per component: scale nan, 5, -inf over 2, 3, 4
    // gives 2, 5, 4, and the move nan, 1 over 0.5, 0 gives 0.5, 1.
    EXPECT_EQ (std::vector<float> ({g.sx, g.sy, g.sz, g.tx, g.ty}), std::vector<float> ({2, 5, 4, 0.5f, 1}));
    EXPECT_TRUE (zk::math::all_finite (zk::math::widen (handler.get_source_transform())));

    // Channels outside 1..256 are kept and drawn, but no pointer can take them.
    handler.sceneReceived (
        scene_of ({osc_source (0, {}), osc_source (257, {}), osc_source (std::numeric_limits<int>::min(), {})}));
    EXPECT_EQ (at (0).channel, -1);
    EXPECT_EQ (at (1).channel, 256);
    // Subtracting 1 from the smallest int would overflow, so this channel cannot be derived as the
    // others are; it has to come out as -2, still outside the tables.
    EXPECT_EQ (at (2).channel, -2);
    handler.on_drag (at (1), model_position (0.1, 0.1, 0.1), 0);
    EXPECT_EQ (renderer.count ("/orvn/source/position"), 0);
}

struct Matrix_case
{
    const char* name;
    orvn::Transform transform;
    // Model x, y, z axes and the translation after the transform.
    std::array<glm::vec3, 4> columns;
};

// Expected columns are in model axes. An OSC z scale of 2 stretches model y, and an OSC y move of
// 1 becomes model z -1. At rz 90, OSC x turns to OSC y, which is model -z.
TEST_F (Handler_test, the_source_matrix_follows_the_renderer_s_transform_in_model_axes)
{
    auto transform = [] (orvn::Vector scale, orvn::Vector rotation, orvn::Vector translation)
    {
        orvn::Transform t;
        t.scale = scale;
        t.rotation = rotation;
        t.translation = translation;
        return t;
    };
    const Matrix_case cases[] = {
        {"identity", {}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}},
        {"osc_z_scale_and_y_move",
         transform ({1, 1, 2}, {}, {0, 1, 0}),
         {{{1, 0, 0}, {0, 2, 0}, {0, 0, 1}, {0, 0, -1}}}},
        {"rz_90_turns_x_to_minus_z", transform ({1, 1, 1}, {0, 0, 90}, {}), {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {}}}},
        {"zero_scale_collapses", transform ({0, 1, 1}, {}, {}), {{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}}}},
        {"osc_x_move_and_z_move",
         transform ({1, 1, 1}, {}, {0.5f, 0, 0.25f}),
         {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 0.25f, 0}}}},
    };
    // Before the first scene: the identity.
    EXPECT_EQ (handler.get_source_transform().columns, glm::mat4 (1.0f));
    for (const auto& c : cases)
    {
        handler.sceneReceived (scene_of ({}, c.transform));
        const auto m = handler.get_source_transform();
        // The matrix is addressed by row and column while the table stores columns, hence the
        // swapped indices below.
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3; ++row)
                EXPECT_NEAR (m (row, column), c.columns[static_cast<std::size_t> (column)][row], 1e-6)
                    << c.name << " row " << row << " column " << column;
        EXPECT_EQ (m (3, 3), 1.0f) << c.name;
    }
}

TEST_F (Handler_test, pointer_tables_stay_inside_the_list_while_it_grows_and_shrinks)
{
    // The jumps between 1 and 4096 make the list's storage likely to move and its tail disappear,
    // the two ways in which a kept pointer could go stale.
    for (const int count : {1, 4096, 1, 256, 4096})
    {
        handler.sceneReceived (circle_scene (count));
        expect_tables_sound();
        // Pointers hold, focus and drag the first sources of the new list.
        for (int id = 0; id < 3 && id < count; ++id)
        {
            // Taken from the list after the scene has arrived. The checks below skip a pointer
            // that still holds something and a source another pointer already has.
            const auto& s = at (static_cast<std::size_t> (id));
            if (handler.hovered_source (id) == nullptr && !handler.is_hovered (s.channel))
                handler.on_hover_begin (s, id);
            if (handler.focused_source (id) == nullptr && !handler.is_focused (s.channel))
                handler.on_focus (s, id);
            if (handler.dragged_source (id) == nullptr && !handler.is_dragged (s.channel))
                handler.on_drag_begin (s, id);
        }
        expect_tables_sound();
    }
    // Shifted channels in every slot release every pointer.
    auto shifted = circle_scene (256);
    // Channel 1 becomes 2 and 256 wraps to 1, so no slot keeps its channel while all stay in
    // range.
    for (auto& s : shifted.sources)
        s.channel = s.channel % 256 + 1;
    handler.sceneReceived (shifted);
    expect_tables_sound();
    for (int id = 0; id < 3; ++id)
        EXPECT_EQ (handler.hovered_source (id), nullptr);
}

TEST_F (Handler_test, update_asks_for_the_scene_and_says_whether_the_last_one_is_recent)
{
    clock = 5000.0;
    EXPECT_FALSE (handler.update());
    handler.sceneReceived (scene_of ({}));
    clock = 5999.0;
    EXPECT_TRUE (handler.update());
    clock = 6000.0;
    EXPECT_FALSE (handler.update());
    // All three updates ask for the scene, whatever they return; the requests carry no arguments.
    ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/get_scene") == 3; }));
    EXPECT_EQ (renderer.of ("/orvn/get_scene")[0].size(), 0);
}
} // namespace scene_handler_test
