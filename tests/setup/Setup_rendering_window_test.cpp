#include <functional>
#include <string>

#include "app/Child_process.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "setup/Setup_page_fixture.h"

using namespace setup_test;
using orvn_test::pump_until;

namespace
{
// The page worked with the pointer and the keyboard of the display.
class Setup_window : public Setup_page
{
protected:
    static void on_display (const std::vector<std::string>& command) { orvn_test::run_command (command); }

    static void click (juce::Component& target)
    {
        const auto at = target.getScreenBounds().getCentre();
        on_display ({"xdotool", "mousemove", "--sync", std::to_string (at.x), std::to_string (at.y)});
        on_display ({"xdotool", "click", "1"});
    }

    // Clicks what `target` finds while `done` does not hold: a loaded display may drop a click.
    static bool click_until (const std::function<juce::Component*()>& target, const std::function<bool()>& done)
    {
        return pump_until (
            [&]
            {
                if (auto* component = target(); component != nullptr && !done())
                    click (*component);
                return pump_until (done, 2000);
            });
    }
};
} // namespace

// A user deletes one speaker of a HEADPHONES pair and adds it back: the single speaker plays on
// the loudspeakers, which the box shows, and the pair again on the headphones they chose, which
// the next APPLY hands on.
TEST_F (Setup_window, a_speaker_of_a_headphones_pair_deleted_and_added_back_keeps_headphones)
{
    auto& panel = show_page (model::get_default_speaker_setup());
    ASSERT_TRUE (pump_until ([&] { return panel.isShowing(); }));
    auto& box = panel.getRenderModeBox();
    auto& table = panel.getSpeakerTable();
    const auto& rows = panel.getTableModel().rows;
    ASSERT_EQ (box.getSelectedId(), 2);
    const auto right = rows.at (1);
    ASSERT_EQ (right.position.x, 1.0);

    ASSERT_TRUE (click_until ([&] { return table.getCellComponent (8, 1); }, [&] { return rows.size() == 1; }));
    EXPECT_EQ (box.getSelectedId(), 1) << "one speaker plays on the loudspeakers";
    EXPECT_FALSE (panel.getHrtfSettingsButton().isEnabled());

    ASSERT_TRUE (click_until ([&] { return &panel.getAddSpeakerButton(); }, [&] { return rows.size() == 2; }));
    // The new speaker goes where the deleted one stood: its channel is the next one already.
    ASSERT_EQ (rows[1].output_channel, right.output_channel);
    const auto x_cell = [&] { return dynamic_cast<juce::TextEditor*> (table.getCellComponent (4, 1)); };
    ASSERT_TRUE (click_until (x_cell,
                              [&]
                              {
                                  auto* cell = x_cell();
                                  return cell != nullptr && cell->hasKeyboardFocus (false);
                              }));
    on_display ({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
    on_display ({"xdotool", "type", "1"});
    ASSERT_TRUE (pump_until ([&] { return rows[1].position.x == right.position.x; })) << rows[1].position.x;
    ASSERT_TRUE (panel.isSetupValid()) << panel.getStatusLabel().getText();

    EXPECT_EQ (box.getSelectedId(), 2) << "HEADPHONES kept";
    EXPECT_EQ (panel.shown_setup().render_method, model::Render_method::HRTF);
    EXPECT_TRUE (panel.getHrtfSettingsButton().isEnabled());
    EXPECT_FALSE (panel.getSpeakerDistanceToggle().isEnabled());

    ASSERT_TRUE (click_until ([&] { return &panel.getApplyButton(); }, [&] { return !application.applied.empty(); }));
    EXPECT_EQ (application.applied.back().render_method, model::Render_method::HRTF);
    EXPECT_TRUE (model::renders_binaurally (application.applied.back()));
}
