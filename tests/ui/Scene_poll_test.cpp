/*
 * Fires a SceneEditor's timer callback by hand and counts the repaints it requests while the scene
 * stays the same, changes in one field or is animated by the camera. The fixture fills the handler
 * with three sources, lets the editor catch up, and only then records the repaint count that the
 * unchanged-scene test measures from.
 */
#include <gtest/gtest.h>

#include "Scene_view_fixture.h"

namespace
{
using namespace scene_test;

class Scene_poll : public ::testing::Test
{
protected:
    Scene_poll()
    {
        for (int k = 0; k < 3; ++k)
            handler.sources.push_back (make_source ("source " + std::to_string (k), k, 0.1 * k, 0.5, -0.2));
        // The sources arrive after the editor was built, so it must poll them and finish any
        // camera movement before the baseline is read.
        tick (editor);
        settle (editor);
        baseline = editor.repaints_requested();
    }

    int repaints_since_baseline() const { return editor.repaints_requested() - baseline; }

    // Has to stay above the editor, which is constructed with its address.
    Recording_handler handler;
    SceneEditor editor{&handler};
    int baseline = 0;
};

TEST_F (Scene_poll, an_unchanged_scene_repaints_nothing)
{
    const int reads = handler.reads;
    tick (editor, 50);
    EXPECT_EQ (repaints_since_baseline(), 0);
    EXPECT_EQ (handler.reads, reads + 50) << "every tick reads the sources";
}

TEST_F (Scene_poll, a_change_of_one_field_repaints_once)
{
    // The changes pile up on one scene, so the one that removes the last source must follow the
    // one that writes sources[2].
    const std::function<void (Recording_handler&)> changes[] = {
        [] (Recording_handler& h) { h.sources[1].colour.__set_green (0.5); },
        [] (Recording_handler& h) { h.sources[2].__set_gain (0.5); },
        [] (Recording_handler& h) { h.sources[0].position.__set_y (0.75); },
        [] (Recording_handler& h) { h.sources.pop_back(); },
        [] (Recording_handler& h) {
            h.transform = zk::math::make_scale_translation ({2.0f, 2.0f, 2.0f}, {});
        },
    };
    for (std::size_t k = 0; k < std::size (changes); ++k)
    {
        SCOPED_TRACE (k);
        const int before = editor.repaints_requested();
        changes[k](handler);
        // Ten ticks for one expected repaint show that a change is also remembered, not reported
        // again on the next poll.
        tick (editor, 10);
        EXPECT_EQ (editor.repaints_requested(), before + 1);
    }
}

TEST_F (Scene_poll, a_camera_animation_repaints_every_tick_until_it_ends)
{
    click (editor, "TOP");
    const int after_click = editor.repaints_requested();
    // Ten ticks more than the 30 that repaint, so a view that went on repainting after the
    // animation would fail.
    tick (editor, 40);
    EXPECT_EQ (editor.repaints_requested(), after_click + 30);
}
} // namespace
