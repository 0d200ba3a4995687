/*
 * Tests the HRTF settings panel against a settings object and two counters held by the fixture.
 * Each test builds a panel through make(), and where it changes a control it does so with a
 * synchronous notification, so the written field and the counters can be read on the next line.
 * The counters tell apply and preview callbacks apart and show how often each one ran.
 */
#include <gtest/gtest.h>

#include "UI/Setup/HRTFSettingsComponent.h"
#include "ui/Message_loop.h"
#include "ui/Ui_fixture.h"

namespace
{
class HRTF_settings_panel : public Themed_test
{
protected:
    // Item ids follow the list order from 1, so the default list gives MIT-KEMAR-NRM id 1 and
    // Other id 2. The callbacks capture the fixture, which must outlive the panel.
    std::unique_ptr<HRTFSettingsComponent> make (const juce::StringArray& datasets = {"MIT-KEMAR-NRM", "Other"})
    {
        return std::make_unique<HRTFSettingsComponent> (
            settings, [this] { ++applies; }, [this] { ++previews; }, datasets);
    }

    zk::orvane::model::HRTFSettings settings;
    int applies = 0, previews = 0;
};
} // namespace

TEST_F (HRTF_settings_panel, it_opens_on_the_settings_and_the_former_default_name_selects_the_project_default)
{
    {
        auto panel = make();
        EXPECT_EQ (panel->getDatasetBox().getText(), "MIT-KEMAR-NRM");
        EXPECT_EQ (panel->getAzimuthSlider().getValue(), 8.0);
        EXPECT_EQ (panel->getElevationSlider().getValue(), 3.0);
        EXPECT_FALSE (panel->getLowerHalfToggle().getToggleState());
        EXPECT_EQ (panel->getWidth(), 550);
        EXPECT_EQ (panel->getHeight(), 360);
    }
    // This name is not in the list, yet the first item gets selected; reading the field back shows
    // that opening a panel writes nothing.
    settings.dataset = "LISTEN-1025-L";
    EXPECT_EQ (make()->getDatasetBox().getSelectedId(), 1);
    EXPECT_EQ (settings.dataset, "LISTEN-1025-L") << "kept until the user picks";

    settings.dataset = "unknown";
    auto panel = make();
    EXPECT_EQ (panel->getDatasetBox().getSelectedId(), 0);
    EXPECT_EQ (panel->getDatasetBox().getText(), "");
    EXPECT_EQ (settings.dataset, "unknown");
    EXPECT_EQ (applies, 0);
    EXPECT_EQ (make ({})->getDatasetBox().getTextWhenNoChoicesAvailable(), "(no choices)");
}

TEST_F (HRTF_settings_panel, each_change_writes_its_field_and_applies_once_and_closing_previews)
{
    settings.num_azimuths = 100;
    settings.num_elevations = 0;
    auto panel = make();
    EXPECT_EQ (panel->getAzimuthSlider().getValue(), 64.0) << "shown at the nearest end";
    EXPECT_EQ (panel->getElevationSlider().getValue(), 2.0);
    EXPECT_EQ (settings.num_azimuths, 100) << "the field keeps its value";
    EXPECT_EQ (settings.num_elevations, 0);

    // Azimuths stop at 3 and 64, elevations at 2 and 64, so 2 is stored as 3 here and 70 below as
    // 64.
    panel->getAzimuthSlider().setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (settings.num_azimuths, 3);
    EXPECT_EQ (applies, 1);
    EXPECT_EQ (settings.num_elevations, 0) << "only the control changed";
    panel->getElevationSlider().setValue (70.0, juce::sendNotificationSync);
    EXPECT_EQ (settings.num_elevations, 64);
    EXPECT_EQ (applies, 2);
    panel->getLowerHalfToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (settings.use_negative_elevations);
    EXPECT_EQ (applies, 3);
    panel->getDatasetBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (settings.dataset, "Other");
    EXPECT_EQ (applies, 4);
    EXPECT_EQ (previews, 0);
    // Destroying the panel is what runs the preview callback, hence the zero just before.
    panel.reset();
    EXPECT_EQ (previews, 1);
}

TEST_F (HRTF_settings_panel, the_program_lists_its_compiled_in_default_set)
{
    EXPECT_TRUE (HRTFSettingsComponent::installedDatasets().contains ("MIT-KEMAR-NRM"));
}
