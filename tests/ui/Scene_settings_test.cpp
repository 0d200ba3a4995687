/*
 * Checks what camera and buttons a SceneEditor starts with for given stored settings, and what it
 * writes back when it is destroyed. Memory_settings shows the order of the writes, while the real
 * store shows the values that reach the user's settings file. Because the destructor does the
 * writing, tests that look at written values keep the editor in an inner block and look after it
 * closes.
 */
#include <gtest/gtest.h>

#include "Scene_view_fixture.h"
#include "UI/Scene/Stored_scene_view_settings.h"
#include "common/Temporary_settings.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Settings_keys.h"

namespace
{
using namespace scene_test;
namespace keys = zk::settings_keys;

class Scene_settings : public ::testing::Test
{
protected:
    // Fetches the file on each call; the tests use it to plant values for the store and to read
    // back what the store wrote.
    juce::PropertiesFile& file() { return *zk::AppProperties::getInstance()->getUserSettings(); }

    // First member, so the temporary settings are set up before the store and handler and removed
    // after them.
    orvn_test::Temporary_settings folders;
    Stored_scene_view_settings store;
    Recording_handler handler;
};

TEST_F (Scene_settings, an_empty_file_gives_the_top_view_in_2d_at_once)
{
    SceneEditor editor (&handler, &store);
    editor.setAllowSourceEditing (true);
    EXPECT_EQ (editor.get_zoom(), 1.5);
    EXPECT_EQ (editor.get_rx().value, 0.0);
    EXPECT_EQ (editor.get_ry().value, -90.0);
    // Nothing remaining means the camera already stands at the top view instead of turning towards
    // it over the next ticks.
    EXPECT_EQ (editor.get_ry().remaining, 0);
    EXPECT_TRUE (find_button (editor, "AUTO Z").getToggleState());
    auto& dimension = find_button (editor, "2D");
    EXPECT_FALSE (dimension.getToggleState());
    EXPECT_EQ (editor.get_three_dee().value, 0.0);
    EXPECT_EQ (editor.get_three_dee().remaining, 0);
    EXPECT_TRUE (find_button (editor, "SOURCES").getToggleState());
    EXPECT_FALSE (find_button (editor, "SPEAKERS").getToggleState());
    EXPECT_FALSE (find_button (editor, "SUBWOOFERS").getToggleState());
}

TEST_F (Scene_settings, the_editing_view_writes_its_camera_when_it_goes_in_a_fixed_order)
{
    // The user touches nothing here, yet all five values are written; comparing whole vectors also
    // catches an extra or repeated write.
    Memory_settings memory;
    {
        SceneEditor editor (&handler, &memory);
        editor.setAllowSourceEditing (true);
    }
    const std::vector<std::string> order{keys::scene_editor_auto_z,
                                         keys::scene_editor_rx,
                                         keys::scene_editor_ry,
                                         keys::scene_editor_three_dee,
                                         keys::scene_editor_zoom};
    EXPECT_EQ (memory.written, order);

    {
        SceneEditor editor (&handler, &store);
        editor.setAllowSourceEditing (true);
        click (editor, "2D");
        click (editor, "FRONT");
        // Ten ticks stop well short of the 30 an animation takes, so the editor is destroyed while
        // still turning from -90 towards the front.
        tick (editor, 10);
    }
    EXPECT_EQ (file().getValue (keys::scene_editor_three_dee), "1");
    EXPECT_EQ (file().getDoubleValue (keys::scene_editor_zoom), 1.5);
    const double ry = file().getDoubleValue (keys::scene_editor_ry);
    EXPECT_GT (ry, -90.0) << "the angle of the moment, mid-animation";
    EXPECT_LT (ry, 0.0);
}

TEST_F (Scene_settings, a_preview_writes_nothing)
{
    Memory_settings memory;
    {
        SceneEditor editor (&handler, &memory);
        editor.setAllowSourceEditing (true);
        // Editing was on for a moment, so this shows that the state at destruction decides whether
        // the camera is saved.
        editor.setAllowSourceEditing (false);
        EXPECT_FALSE (find_button (editor, "SOURCES").getToggleState());
        EXPECT_TRUE (find_button (editor, "SPEAKERS").getToggleState());
    }
    EXPECT_TRUE (memory.written.empty());
}

// One key to store and the values expected of all three camera settings; those not stored stay at
// their defaults of 1.5, 0 and -90.
struct Stored_case
{
    const char* key;
    const char* stored;
    double zoom, rx, ry;
};

TEST_F (Scene_settings, stored_values_out_of_range_come_back_clamped_or_defaulted)
{
    // Zoom has a floor of 0.25, and ry is held between -90 and 0, so -500 gives -90 and 45 gives
    // 0. The angle rx wraps instead: 725 - 2 * 360 = 5 and -400 + 360 = -40. Values that are not
    // finite fall back to the defaults.
    const Stored_case cases[] = {
        {keys::scene_editor_zoom, "0", 0.25, 0.0, -90.0},
        {keys::scene_editor_zoom, "-1", 0.25, 0.0, -90.0},
        {keys::scene_editor_zoom, "nan", 1.5, 0.0, -90.0},
        {keys::scene_editor_zoom, "inf", 1.5, 0.0, -90.0},
        {keys::scene_editor_zoom, "1e9", 1.5, 0.0, -90.0},
        {keys::scene_editor_zoom, "0.8", 0.8, 0.0, -90.0},
        {keys::scene_editor_ry, "-500", 1.5, 0.0, -90.0},
        {keys::scene_editor_ry, "45", 1.5, 0.0, 0.0},
        {keys::scene_editor_ry, "nan", 1.5, 0.0, -90.0},
        {keys::scene_editor_rx, "725", 1.5, 5.0, -90.0},
        {keys::scene_editor_rx, "-400", 1.5, -40.0, -90.0},
        {keys::scene_editor_rx, "-inf", 1.5, 0.0, -90.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.key) + " = " + c.stored);
        // The editor of the previous case wrote its whole camera to this file, so without
        // clearing, its values would leak into this case.
        file().clear();
        file().setValue (c.key, c.stored);
        {
            SceneEditor editor (&handler, &store);
            editor.setAllowSourceEditing (true);
            EXPECT_EQ (editor.get_zoom(), c.zoom);
            EXPECT_EQ (editor.get_rx().value, c.rx);
            EXPECT_EQ (editor.get_ry().value, c.ry);
        }
        // What goes back into the file is the repaired value.
        EXPECT_EQ (file().getDoubleValue (keys::scene_editor_zoom), c.zoom);
        EXPECT_EQ (file().getDoubleValue (keys::scene_editor_ry), c.ry);
    }
}
} // namespace
