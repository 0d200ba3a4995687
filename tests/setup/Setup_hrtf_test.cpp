/*
 * Checks what the HRTF callout does to the page while it is open: the preview turns to the
 * renderer's display layout, valid edits are applied at once and pushed setups are ignored until
 * it closes. The fixture gives the fake renderer three virtual speakers that no working setup here
 * has, so comparing the preview with display or with shown_setup tells which of the two is drawn.
 * Changes that come later are awaited in bounded loops that stop as soon as the state is reached.
 */
#include "orvn_geometry/Speaker_setup_queries.h"
#include "setup/Setup_page_fixture.h"

using namespace setup_test;
using orvn_test::pump;

namespace
{
class Setup_hrtf : public Setup_page
{
protected:
    Setup_hrtf()
    {
        display = setup_of ({speaker ("virtual 1", 0, -1.0, 0.0, 1.0),
                             speaker ("virtual 2", 1, 1.0, 0.0, 1.0),
                             speaker ("virtual 3", 0, 0.0, 1.0, -1.0)});
        // From here on the renderer answers a request for display with this layout instead of its
        // applied setup.
        renderer.display = display;
    }

    // The callout is a modal child of the page, which must show on the screen.
    HRTFSettingsComponent& open (SetupComponent& panel)
    {
        // The page has to be on the desktop and visible before the click, so the order of these
        // steps matters.
        panel.addToDesktop (0);
        panel.setTopLeftPosition (0, 0);
        panel.setVisible (true);
        pump (50);
        panel.getHrtfSettingsButton().triggerClick();
        pump (50);
        auto* box = panel.getHrtfCallOut();
        // Throws because a fatal ASSERT only works in a function returning void; GoogleTest
        // reports the exception as a failure of the test.
        if (box == nullptr)
            throw std::runtime_error ("no callout");
        auto* settings = OverlayComponent::findChildComponent<HRTFSettingsComponent> (box);
        if (settings == nullptr)
            throw std::runtime_error ("no HRTF panel in the callout");
        return *settings;
    }

    model::Speaker_setup display;
};
} // namespace

TEST_F (Setup_hrtf, the_callout_shows_the_renderers_layout_applies_each_valid_change_and_ignores_pushes)
{
    auto& panel = make_page();
    auto headphones = model::get_default_speaker_setup();
    panel.setSpeakerSetup (headphones);
    auto& settings = open (panel);
    EXPECT_EQ (panel.getPreview().shown_setup(), display);
    EXPECT_EQ (settings.getDatasetBox().getText(), "MIT-KEMAR-NRM");

    // The synchronous notification runs the listeners before setValue returns, so the applied
    // setup can be checked without pumping.
    settings.getAzimuthSlider().setValue (12.0, juce::sendNotificationSync);
    ASSERT_EQ (application.applied.size(), 1u);
    EXPECT_EQ (application.applied[0].hrtf_settings.num_azimuths, 12);
    EXPECT_EQ (application.applied[0].hrtf_settings.num_elevations, 3);
    EXPECT_EQ (panel.getPreview().shown_setup(), panel.shown_setup()) << "the edit first";
    // Taken after the edit, so the push below is measured against a settled count.
    const auto received = panel.setups_received();

    // Pushes of the renderer's setup while the callout is open change nothing.
    panel.setSpeakerSetup (four_speakers());
    EXPECT_EQ (panel.setups_received(), received);
    // Still the two rows of the default setup, not the four that were pushed.
    EXPECT_EQ (panel.getTableModel().rows.size(), 2u);

    // The preview goes back to the renderer's layout only after a delay, so this polls up to 100
    // times and ends early on a match.
    for (int i = 0; i < 100 && !(panel.getPreview().shown_setup() == display); ++i)
        pump (20);
    EXPECT_EQ (panel.getPreview().shown_setup(), display) << "a second after the apply";

    settings.getLowerHalfToggle().setToggleState (true, juce::sendNotificationSync);
    ASSERT_EQ (application.applied.size(), 2u);
    EXPECT_TRUE (application.applied[1].hrtf_settings.use_negative_elevations);

    // Closing shows the edited setup again.
    panel.getHrtfCallOut()->dismiss();
    // The callout does not vanish within dismiss, so wait until the page no longer has one.
    for (int i = 0; i < 50 && panel.getHrtfCallOut() != nullptr; ++i)
        pump (20);
    EXPECT_EQ (panel.getHrtfCallOut(), nullptr);
    EXPECT_EQ (panel.getPreview().shown_setup(), panel.shown_setup());
    panel.setSpeakerSetup (four_speakers());
    EXPECT_EQ (panel.getTableModel().rows.size(), 4u) << "pushes arrive again";
}

// The binaural renderer is built on a thread of its own and shows its virtual speakers only once
// it runs: a callout opened before that shows the given speakers, then the virtual ones.
TEST_F (Setup_hrtf, the_callout_shows_the_renderers_virtual_speakers_once_they_come)
{
    auto& panel = make_page();
    const auto headphones = model::get_default_speaker_setup();
    panel.setSpeakerSetup (headphones);
    // Set by hand, because showing a setup in the panel does not apply it. With display empty, the
    // fake renderer answers with this setup, which is what the preview shows first.
    renderer.applied = headphones;
    renderer.display.reset();
    open (panel);
    EXPECT_EQ (panel.getPreview().shown_setup(), headphones);

    renderer.display = display;
    // A far longer bound than in the other loops, 1500 turns, and it costs nothing when the layout
    // comes early.
    for (int i = 0; i < 1500 && !(panel.getPreview().shown_setup() == display); ++i)
        pump (20);
    EXPECT_EQ (panel.getPreview().shown_setup(), display);

    panel.getHrtfCallOut()->dismiss();
    for (int i = 0; i < 50 && panel.getHrtfCallOut() != nullptr; ++i)
        pump (20);
    EXPECT_EQ (panel.getPreview().shown_setup(), panel.shown_setup());
}

TEST_F (Setup_hrtf, a_change_while_the_working_setup_is_invalid_applies_nothing)
{
    auto& panel = make_page();
    auto shared = model::get_default_speaker_setup();
    // Both speakers now use channel 0, which makes the setup invalid and disables APPLY.
    shared.groups[0].speakers[1].output_channel = 0;
    panel.setSpeakerSetup (shared);
    ASSERT_FALSE (panel.getApplyButton().isEnabled());
    auto& settings = open (panel);
    settings.getElevationSlider().setValue (5.0, juce::sendNotificationSync);
    pump (50);
    EXPECT_TRUE (application.applied.empty());
    EXPECT_EQ (panel.shown_setup().hrtf_settings.num_elevations, 5) << "the working setup keeps the edit";
    // With nothing applied the preview stays on the edited setup and does not return to the
    // renderer's layout.
    EXPECT_EQ (panel.getPreview().shown_setup(), panel.shown_setup());
    panel.getHrtfCallOut()->dismiss();
    // Lets the callout finish closing before the fixture is torn down.
    pump (100);
}
