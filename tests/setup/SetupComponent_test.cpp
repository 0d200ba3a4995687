/*
 * Tests the speaker setup page through its own controls. A typical test makes a page with
 * make_page(), hands it a setup or edits its rows, then compares the working setup from
 * shown_setup() with the table, the buttons, the render mode box and the status report. Button
 * clicks arrive through the message loop, so it is pumped before their effect is read, while
 * changes sent with sendNotificationSync can be checked at once. The fixture supplies the
 * settings, which must be written before the page is made, and application.applied records the
 * setups that APPLY hands over.
 */
#include <functional>

#include "orvn_geometry/Speaker_setup_queries.h"
#include "setup/Setup_page_fixture.h"

using namespace setup_test;
using orvn_test::pump;

namespace
{
struct Button_states
{
    // The order must match the braces in states_of() and in the expected column of the cases
    // below: both fill the struct by position, and swapped flags would still compile.
    bool apply, save_as, save, render_mode;
};

Button_states states_of (SetupComponent& page)
{
    return {page.getApplyButton().isEnabled(),
            page.getSaveAsButton().isEnabled(),
            page.getSaveButton().isEnabled(),
            page.getRenderModeBox().isEnabled()};
}

// What the label's editor does when the user finishes typing.
void type_into (juce::Label& label, const juce::String& text)
{
    // The synchronous notification runs the page's handler before this returns, so callers can
    // read the corrected text without pumping.
    label.setText (text, juce::sendNotificationSync);
}
} // namespace

TEST_F (Setup_page, a_shown_setup_fills_the_rows_and_the_controls_and_colours_the_report_by_its_verdict)
{
    auto& panel = make_page();
    ASSERT_EQ (panel.getTableModel().rows.size(), 1u) << "one placeholder row";
    EXPECT_EQ (panel.getTableModel().cellText (0, 1), "1");
    EXPECT_EQ (panel.getStatusLabel().getText(), "status:");

    auto setup = four_speakers();
    // Groups 0, 1 and 2 hold the speakers, subwoofers and direct outputs. The table lists them in
    // that order, so after the four speakers Sub lands in row 4 and Direct in row 5, and a row's
    // type equals its group index.
    setup.groups[1].speakers = {speaker ("Sub", 4, 0.0, 0.0, 0.0)};
    setup.groups[2].speakers = {speaker ("Direct", 5, 0.0, 0.5, 0.0)};
    // A factor of 1.0 in group 0 is what switches the speaker distance toggle on; group 1 keeps
    // its own factor, so the subwoofer toggle stays off.
    setup.groups[0].attenuation_factor = 1.0;
    setup.groups[1].lowcut_frequency = 80.5;
    panel.setSpeakerSetup (setup);
    const auto& rows = panel.getTableModel().rows;
    ASSERT_EQ (rows.size(), 6u);
    EXPECT_EQ (rows[4].name, "Sub");
    EXPECT_EQ (rows[4].type, 1);
    EXPECT_EQ (rows[5].type, 2);
    EXPECT_EQ (panel.getCrossoverFrequencyLabel().getText(), "80.5");
    EXPECT_EQ (panel.getRenderModeBox().getSelectedId(), 1);
    EXPECT_TRUE (panel.getSpeakerDistanceToggle().getToggleState());
    EXPECT_FALSE (panel.getSubwooferDistanceToggle().getToggleState());
    // The outline colour carries the verdict and is already set when setSpeakerSetup() returns;
    // the text of the report is read only after the message loop has run.
    EXPECT_EQ (outline(), "0xffb2c217");
    pump (50);
    EXPECT_TRUE (panel.getStatusLabel().getText().startsWith ("Your setup is now ready"));

    // A DIRECT output at a speaker's place warns; two speakers there are an error.
    setup.groups[2].speakers[0].position = setup.groups[0].speakers[0].position;
    panel.setSpeakerSetup (setup);
    EXPECT_EQ (outline(), "0xffcaae15");
    EXPECT_TRUE (states_of (panel).apply);
    // The DIRECT output still shares this place, so the warning and the error now hold together,
    // and the outline must take the colour of the error.
    setup.groups[0].speakers[1].position = setup.groups[0].speakers[0].position;
    panel.setSpeakerSetup (setup);
    EXPECT_EQ (outline(), "0xffe93356");
    EXPECT_FALSE (panel.isSetupValid());
    EXPECT_EQ (panel.getTableModel().rows[0].errors.isEmpty(), false);
}

TEST_F (Setup_page, the_buttons_follow_the_verdict_and_save_needs_a_current_file)
{
    struct Case
    {
        const char* what;
        model::Speaker_setup setup;
        bool with_file;
        Button_states expected;
    };
    // The last flag separates the two valid setups: the default one lets the user choose a render
    // mode, four speakers do not. A setup without speakers disables even SAVE, although a file is
    // open.
    const Case cases[] = {
        {"default, no file", model::get_default_speaker_setup(), false, {true, true, false, true}},
        {"default, a file", model::get_default_speaker_setup(), true, {true, true, true, true}},
        {"four speakers, a file", four_speakers(), true, {true, true, true, false}},
        {"no speakers, a file", setup_of ({}), true, {false, false, false, false}},
    };
    for (const auto& c : cases)
    {
        // The path has to be in the settings before make_page(): the SAVE button is checked right
        // after it, before any setup is shown, and must already reflect the file.
        settings().setValue ("last_opened_speaker_setup", c.with_file ? "/tmp/rig.speaker_setup" : "");
        auto& panel = make_page();
        EXPECT_EQ (panel.getSaveButton().isEnabled(), c.with_file) << c.what << ": before any setup";
        panel.setSpeakerSetup (c.setup);
        const auto states = states_of (panel);
        EXPECT_EQ (states.apply, c.expected.apply) << c.what;
        EXPECT_EQ (states.save_as, c.expected.save_as) << c.what;
        EXPECT_EQ (states.save, c.expected.save) << c.what;
        EXPECT_EQ (states.render_mode, c.expected.render_mode) << c.what;
    }
}

TEST_F (Setup_page, new_shows_the_default_setup_clears_the_file_and_leaves_the_renderer_alone)
{
    settings().setValue ("last_opened_speaker_setup", "/tmp/rig.speaker_setup");
    auto& panel = make_page();
    panel.setSpeakerSetup (four_speakers());
    // triggerClick() only posts the click, so the page is unchanged until the message loop has
    // been pumped.
    panel.getNewButton().triggerClick();
    pump (50);
    EXPECT_EQ (panel.shown_setup(), model::get_default_speaker_setup());
    EXPECT_FALSE (panel.getSaveButton().isEnabled());
    EXPECT_TRUE (panel.getCurrentFilePath().isEmpty());
    EXPECT_TRUE (application.applied.empty());
    // Reloading rereads the stored settings, so the check covers what was saved and not just the
    // value in memory. The fallback "unset" tells a key stored as empty from a missing one.
    settings().reload();
    EXPECT_EQ (settings().getValue ("last_opened_speaker_setup", "unset"), "");
}

TEST_F (Setup_page, center_moves_every_group_horizontally_and_keeps_the_heights)
{
    auto& panel = make_page();
    // The centre comes from the speakers of group 0 alone: x runs from 1 to 3 and z from 2 to 4,
    // which gives (2, 3). Speaker A at x 1, z 2 therefore moves to -1, -1. The direct output E
    // does not count towards the centre but is shifted with the rest, from 0, 0 to -2, -3.
    auto setup = setup_of ({speaker ("A", 0, 1.0, 1.0, 2.0),
                            speaker ("B", 1, 3.0, 3.0, 4.0),
                            speaker ("C", 2, 1.0, 3.0, 4.0),
                            speaker ("D", 3, 3.0, 1.0, 2.0)},
                           {},
                           {speaker ("E", 4, 0.0, 7.0, 0.0)});
    panel.setSpeakerSetup (setup);
    panel.getCenterButton().triggerClick();
    pump (50);
    const auto& shown = panel.shown_setup();
    EXPECT_EQ (shown.groups[0].speakers[0].position.x, -1.0);
    EXPECT_EQ (shown.groups[0].speakers[0].position.z, -1.0);
    EXPECT_EQ (shown.groups[0].speakers[0].position.y, 1.0);
    EXPECT_EQ (shown.groups[0].speakers[1].position.y, 3.0);
    EXPECT_EQ (shown.groups[2].speakers[0].position.x, -2.0);
    EXPECT_EQ (shown.groups[2].speakers[0].position.z, -3.0);
    EXPECT_EQ (shown.groups[2].speakers[0].position.y, 7.0);
    // Row 4 is E, the first row after the four speakers; the table must show the moved positions
    // as well as the working setup.
    EXPECT_EQ (panel.getTableModel().rows[4].position.x, -2.0);
    EXPECT_TRUE (application.applied.empty());
}

TEST_F (Setup_page, the_crossover_takes_numbers_from_20_to_20000_hz_and_keeps_its_value_for_non_numbers)
{
    auto& panel = make_page();
    panel.setSpeakerSetup (four_speakers());
    // The rows share one page and run in order: inf and nan expect the 120.5 left by the row
    // before them, so reordering the list changes the expected values. Numbers outside the range
    // go to its nearer end, as 15 to 20 and 1e9 to 20000.
    const std::vector<std::pair<juce::String, juce::String>> cases = {{"abc", "20"},
                                                                      {"15", "20"},
                                                                      {"120.5", "120.5"},
                                                                      {"inf", "120.5"},
                                                                      {"nan", "120.5"},
                                                                      {"1e9", "20000"},
                                                                      {"95", "95"}};
    for (const auto& [typed, shown] : cases)
    {
        type_into (panel.getCrossoverFrequencyLabel(), typed);
        EXPECT_EQ (panel.getCrossoverFrequencyLabel().getText(), shown) << typed;
        // One typed value is written to two fields, the low cut of the subwoofers and the high cut
        // of the speakers, and the two must stay equal.
        EXPECT_EQ (panel.shown_setup().groups[1].lowcut_frequency, shown.getDoubleValue()) << typed;
        EXPECT_EQ (panel.shown_setup().groups[0].highcut_frequency, shown.getDoubleValue()) << typed;
    }
}

// After every step (a choice, a shown setup, an edit of the rows, an APPLY) the box and the
// controls of each method show the method the setup plays with. The working setup keeps the
// user's choice through the edits, so HEADPHONES comes back where two outputs come back, until
// an APPLY gives it the method it plays with.
TEST_F (Setup_page, the_render_mode_box_and_the_method_controls_show_what_plays_and_edits_keep_the_choice)
{
    auto& panel = make_page();
    auto& box = panel.getRenderModeBox();
    // This refers to the page's own rows, not a copy. The lambdas below change them in place and
    // then call speakersChanged(), which brings the edit into the working setup; without that call
    // the box and the controls would not follow.
    auto& rows = panel.getTableModel().rows;
    const auto two_and_a_sub = [] (model::Render_method::type method)
    {
        auto setup = setup_of ({speaker ("L", 0, -1.0, 0.0, 0.0), speaker ("R", 1, 1.0, 0.0, 0.0)},
                               {speaker ("Sub", 2, 0.0, 0.0, 0.0)});
        setup.render_method = method;
        return setup;
    };
    auto internal = model::get_default_speaker_setup();
    internal.render_method = model::Render_method::HRTF_INTERNAL_BCAP;
    auto loudspeakers = model::get_default_speaker_setup();
    loudspeakers.render_method = model::Render_method::BCAP;
    // A rename touches neither channels nor types, so a change of the method after it could only
    // come from the edit path itself.
    const auto rename_first_row = [&]
    {
        rows[0].name += "x";
        panel.speakersChanged (nullptr);
    };
    // The copy keeps the name and position of the first row. Channel 2 is free because the two
    // speakers use 0 and 1; reusing one of those would test a channel clash instead.
    const auto add_a_subwoofer = [&]
    {
        auto sub = rows[0];
        sub.type = model::Speaker_type::SUB;
        sub.output_channel = 2;
        rows.push_back (sub);
        panel.speakersChanged (nullptr);
    };
    // Works only while the subwoofer is the last row, which holds after add_a_subwoofer and after
    // showing two_and_a_sub.
    const auto remove_the_subwoofer = [&]
    {
        rows.pop_back();
        panel.speakersChanged (nullptr);
    };
    const auto hrtf = model::Render_method::HRTF, bcap = model::Render_method::BCAP;

    struct Step
    {
        const char* what;
        std::function<void()> act;
        // kept is the method stored in the working setup, shown the one the box and the controls
        // present. They differ when HRTF is stored but a third output makes the setup play on the
        // loudspeakers.
        model::Render_method::type kept, shown;
        bool selectable;
    };
    // The steps run on one page and each starts from the state the previous one left, so
    // inserting, removing or moving a step can change what the later ones should expect.
    const Step steps[] = {
        {"the default setup", [&] { panel.setSpeakerSetup (model::get_default_speaker_setup()); }, hrtf, hrtf, true},
        {"LOUDSPEAKERS chosen", [&] { box.setSelectedId (1, juce::sendNotificationSync); }, bcap, bcap, true},
        {"HEADPHONES chosen", [&] { box.setSelectedId (2, juce::sendNotificationSync); }, hrtf, hrtf, true},
        {"a loudspeaker setup shown", [&] { panel.setSpeakerSetup (loudspeakers); }, bcap, bcap, true},
        {"an internal HRTF setup shown",
         [&] { panel.setSpeakerSetup (internal); },
         model::Render_method::HRTF_INTERNAL_BCAP,
         model::Render_method::HRTF_INTERNAL_BCAP,
         true},
        // Headphones need the two speakers to be the only outputs: with a subwoofer the
        // setup plays on the loudspeakers.
        {"two speakers and a subwoofer, HRTF stored",
         [&] { panel.setSpeakerSetup (two_and_a_sub (hrtf)); },
         hrtf,
         bcap,
         false},
        {"HEADPHONES asked for there", [&] { box.setSelectedId (2, juce::sendNotificationSync); }, hrtf, bcap, false},
        {"then an edit", rename_first_row, hrtf, bcap, false},
        {"the subwoofer removed", remove_the_subwoofer, hrtf, hrtf, true},
        {"LOUDSPEAKERS chosen there", [&] { box.setSelectedId (1, juce::sendNotificationSync); }, bcap, bcap, true},
        {"a subwoofer added to that", add_a_subwoofer, bcap, bcap, false},
        {"and removed", remove_the_subwoofer, bcap, bcap, true},
        {"HEADPHONES chosen again", [&] { box.setSelectedId (2, juce::sendNotificationSync); }, hrtf, hrtf, true},
        {"then an edit again", rename_first_row, hrtf, hrtf, true},
        // A setup that cannot play, as while a channel is typed, shows the choice.
        {"both speakers on one channel",
         [&]
         {
             rows[1].output_channel = 0;
             panel.speakersChanged (nullptr);
         },
         hrtf,
         hrtf,
         false},
        {"the channel typed whole",
         [&]
         {
             rows[1].output_channel = 1;
             panel.speakersChanged (nullptr);
         },
         hrtf,
         hrtf,
         true},
        {"a subwoofer added", add_a_subwoofer, hrtf, bcap, false},
        {"and removed again", remove_the_subwoofer, hrtf, hrtf, true},
        {"a subwoofer added once more", add_a_subwoofer, hrtf, bcap, false},
        // APPLY decides: what the box showed is what the setup keeps.
        {"then applied",
         [&]
         {
             panel.getApplyButton().triggerClick();
             // Waits for the setup to reach the application, because the checks after this step
             // need the method that APPLY has written back.
             orvn_test::pump_until ([&] { return !application.applied.empty(); });
         },
         bcap,
         bcap,
         false},
        {"and that subwoofer removed", remove_the_subwoofer, bcap, bcap, true},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        EXPECT_EQ (panel.shown_setup().render_method, step.kept);
        // The box has one entry for both HRTF methods, so the internal one is also expected as id
        // 2.
        EXPECT_EQ (box.getSelectedId(), step.shown == bcap ? 1 : 2);
        EXPECT_EQ (box.isEnabled(), step.selectable);
        // HRTF_INTERNAL_BCAP differs from both compared values, so it leaves the HRTF settings
        // button and the distance toggles enabled together. Plain HRTF disables the toggles, BCAP
        // the button.
        EXPECT_EQ (panel.getHrtfSettingsButton().isEnabled(), step.shown != bcap);
        EXPECT_EQ (panel.getSpeakerDistanceToggle().isEnabled(), step.shown != hrtf);
        EXPECT_EQ (panel.getSubwooferDistanceToggle().isEnabled(), step.shown != hrtf);
    }
    // Exactly one setup arrived over the whole sequence, so choices and row edits alone do not
    // reach the application.
    ASSERT_EQ (application.applied.size(), 1u);
    EXPECT_EQ (application.applied[0].render_method, bcap) << "as the box showed";

    // A loudspeaker setup is shown first because the distance toggles are enabled for it. Each
    // toggle writes 1.0 or 0.0 to the attenuation factor of its own group.
    panel.setSpeakerSetup (loudspeakers);
    panel.getSpeakerDistanceToggle().setToggleState (true, juce::sendNotificationSync);
    panel.getSubwooferDistanceToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (panel.shown_setup().groups[0].attenuation_factor, 1.0);
    EXPECT_EQ (panel.shown_setup().groups[1].attenuation_factor, 1.0);
    panel.getSpeakerDistanceToggle().setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (panel.shown_setup().groups[0].attenuation_factor, 0.0);
}

// The box names what the renderer plays with: the render method decides only on two channels;
// more speakers play on the loudspeakers whatever the stored method.
TEST_F (Setup_page, the_render_mode_box_shows_the_method_the_setup_plays_with)
{
    // Spreads the speakers evenly on a circle of radius 2 at height 0, starting at z -2. With
    // four, the second has angle pi/2 and stands at x 2, z about 0. Distinct places and channels
    // keep position and channel clashes out of these cases.
    const auto ring_of = [] (int count, model::Render_method::type method)
    {
        std::vector<model::Speaker> ring;
        for (int i = 0; i < count; ++i)
        {
            const double angle = juce::MathConstants<double>::twoPi * i / count;
            ring.push_back (speaker (std::to_string (i + 1), i, 2.0 * std::sin (angle), 0.0, -2.0 * std::cos (angle)));
        }
        auto setup = setup_of (ring);
        setup.render_method = method;
        return setup;
    };
    struct Case
    {
        const char* what;
        model::Speaker_setup setup;
        int shown; // 1 LOUDSPEAKERS, 2 HEADPHONES
        bool selectable;
    };
    const Case cases[] = {
        {"eight, HRTF", ring_of (8, model::Render_method::HRTF), 1, false},
        {"eight, loudspeakers", ring_of (8, model::Render_method::BCAP), 1, false},
        {"four, HRTF", ring_of (4, model::Render_method::HRTF), 1, false},
        {"two, HRTF", ring_of (2, model::Render_method::HRTF), 2, true},
        {"two, loudspeakers", ring_of (2, model::Render_method::BCAP), 1, true},
        {"the default", model::get_default_speaker_setup(), 2, true},
    };
    auto& panel = make_page();
    auto& box = panel.getRenderModeBox();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel.setSpeakerSetup (c.setup);
        EXPECT_EQ (box.getSelectedId(), c.shown);
        EXPECT_EQ (box.isEnabled(), c.selectable);
        // Compares the box with the model's own decision as well as with the table, so the test
        // also fails if the page and the model drift apart.
        EXPECT_EQ (box.getSelectedId() == 2, model::renders_binaurally (c.setup)) << "as the renderer decides";
    }

    // A stored HRTF choice that plays on the loudspeakers is kept while the rows are edited:
    // removing speakers down to two plays it on the headphones.
    panel.setSpeakerSetup (ring_of (3, model::Render_method::HRTF));
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (panel.shown_setup().render_method, model::Render_method::HRTF);
    auto& rows = panel.getTableModel().rows;
    // Drops the third speaker, leaving channels 0 and 1. The stored HRTF choice was never
    // overwritten, so it takes effect again without a new selection.
    rows.pop_back();
    panel.speakersChanged (nullptr);
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_TRUE (box.isEnabled());
}

TEST_F (Setup_page, add_speaker_appends_the_next_numbered_speaker_on_the_next_channel_and_validates)
{
    auto& panel = make_page();
    panel.setSpeakerSetup (four_speakers());
    panel.getAddSpeakerButton().triggerClick();
    pump (50);
    const auto& rows = panel.getTableModel().rows;
    // Four speakers occupy channels 0 to 3, so the new one gets channel 4 and, counting from 1,
    // the name 5. The size is asserted first because rows[4] would otherwise be read out of range.
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_EQ (rows[4].name, "5");
    EXPECT_EQ (rows[4].output_channel, 4);
    EXPECT_EQ (rows[4].gain, 1.0);
    EXPECT_EQ (rows[4].type, 0);
    EXPECT_EQ (panel.shown_setup().groups[0].speakers.size(), 5u);
    EXPECT_EQ (panel.getSpeakerTable().getNumRows(), 5);

    // A second one at the origin shares its place with the first: an error at once.
    panel.getAddSpeakerButton().triggerClick();
    // The speaker added before was alone at the origin; this one, named 6, lands on it, which
    // disables APPLY. The report names both speakers and prints the position with two decimals.
    pump (50);
    EXPECT_EQ (outline(), "0xffe93356");
    EXPECT_FALSE (panel.getApplyButton().isEnabled());
    EXPECT_TRUE (panel.getStatusLabel().getText().contains (
        "ERROR: SPEAKER named '5' and SPEAKER named '6' are both located at (0.00|0.00|0.00)"));
}

TEST_F (Setup_page, apply_hands_the_working_setup_to_the_application_and_stores_it)
{
    auto& panel = make_page();
    panel.setSpeakerSetup (four_speakers());
    panel.getApplyButton().triggerClick();
    pump (50);
    ASSERT_EQ (application.applied.size(), 1u);
    EXPECT_EQ (application.applied[0], four_speakers());
    settings().reload();
    // The stored value is the serialised setup in Base64, so the expected string is built by the
    // same two steps from a fresh four_speakers().
    const auto bytes = model::to_string (four_speakers());
    EXPECT_EQ (settings().getValue ("processor_state"),
               juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());
}

TEST_F (Setup_page, a_click_on_the_report_expands_it_over_the_page_and_a_second_click_or_escape_shrinks_it)
{
    auto& panel = make_page();
    panel.setSpeakerSetup (four_speakers());
    auto& label = panel.getStatusLabel();
    const auto normal = label.getBounds();
    // On the page of 1400 by 800 this is x 980, y 660, width 392 and height 110, so the label ends
    // 28 pixels from the right edge and 30 from the bottom.
    EXPECT_EQ (normal, juce::Rectangle<int> (980, 800 - 140, 1400 - 1008, 110));
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "not expanded: passed on";

    // Calls the page's mouse handler directly with an event that names the label as its source: a
    // single click without a drag. No real pointer is involved.
    auto click = [&]
    {
        const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(),
                                   {},
                                   {},
                                   1.0f,
                                   0.0f,
                                   0.0f,
                                   0.0f,
                                   0.0f,
                                   &label,
                                   &label,
                                   juce::Time::getCurrentTime(),
                                   {},
                                   juce::Time::getCurrentTime(),
                                   1,
                                   false);
        panel.mouseUp (up);
    };
    // The label reaches its new bounds over time, so this pumps in short turns until they match,
    // at most 100 times. It returns the bounds last seen, so a failure prints where the label
    // stopped.
    auto settle = [&] (juce::Rectangle<int> target)
    {
        for (int i = 0; i < 100 && label.getBounds() != target; ++i)
            pump (20);
        return label.getBounds();
    };
    click();
    EXPECT_EQ (settle (panel.getLocalBounds()), panel.getLocalBounds());
    click();
    EXPECT_EQ (settle (normal), normal);
    click();
    EXPECT_EQ (settle (panel.getLocalBounds()), panel.getLocalBounds());
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (settle (normal), normal);
}

TEST_F (Setup_page, the_page_draws_its_bars_and_builds_its_columns_as_laid_out)
{
    auto& panel = make_page();
    panel.setSpeakerSetup (four_speakers());
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    // The upper bar fills the two rows above the table, which starts at 150. The table is 473 high
    // and ends at 623, which is 800 - 177, where the lower bar begins.
    for (const int y : {148, 149, 800 - 177, 800 - 176})
        EXPECT_TRUE (samePixel (image, 20, y, 0xffacc400)) << y;
    EXPECT_TRUE (samePixel (image, 20, 147, 0xff252525));

    auto& table = panel.getSpeakerTable();
    auto& header = table.getHeader();
    EXPECT_EQ (header.getHeight(), 50);
    EXPECT_EQ (table.getRowHeight(), 25);
    EXPECT_EQ (static_cast<double> (header.getProperties()["fontSize"]), 21.0);
    EXPECT_EQ (static_cast<int> (header.getProperties()["justification"]), 9);
    const char* titles[] = {
        "OUTPUT CHANNEL", "NAME", "TYPE", "POSITION X (m)", "POSITION Y (m)", "POSITION Z (m)", "OUTPUT GAIN (dB)", ""};
    ASSERT_EQ (header.getNumColumns (true), 8);
    int total = 0;
    // Column ids start at 1 while the titles start at 0, hence id - 1; the eighth column has an
    // empty title.
    for (int id = 1; id <= 8; ++id)
    {
        EXPECT_EQ (header.getColumnName (id), titles[id - 1]);
        const int width = header.getColumnWidth (id);
        EXPECT_GE (width, 30) << id;
        total += width;
    }
    EXPECT_EQ (header.getColumnWidth (3), 120);
    EXPECT_EQ (header.getColumnWidth (8), 50);
    // The columns together should fill the visible width; the slack of 8 pixels leaves room for
    // rounding over the eight columns.
    EXPECT_NEAR (total, table.getVisibleContentWidth(), 8);
    EXPECT_EQ (table.getY(), 150);
    EXPECT_EQ (table.getHeight(), 800 - 327);
    // The right edge of the preview must coincide with the page width of 1400.
    EXPECT_EQ (panel.getPreview().getRight(), 1400);
}
