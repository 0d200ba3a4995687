#include "setup/Setup_page_fixture.h"

using namespace setup_test;
using orvn_test::pump;

namespace
{
// The page in a window of its own, so the pointer can be put over its rows.
class Setup_overlay : public Setup_page
{
protected:
    // Where the marker of a row's speaker goes, in page coordinates.
    juce::Point<float> marker_of (SetupComponent& panel, std::size_t row)
    {
        const auto& p = panel.getTableModel().rows[row].position;
        auto& preview = panel.getPreview();
        const auto clip = preview.get_mvp() * zk::math::Vec4d (p.x, p.y, p.z, 1.0);
        const double w = std::abs (clip.w);
        const double x = preview.getWidth() / 2.0 * (clip.x / w + 1.0);
        const double y = preview.getHeight() / 2.0 * (1.0 - clip.y / w);
        return juce::Point<float> (static_cast<float> (x + preview.getX()), static_cast<float> (y + preview.getY()));
    }

    juce::Image with_pointer_over (SetupComponent& panel, std::optional<int> row)
    {
        auto& table = panel.getSpeakerTable();
        const auto target = row ? table.localPointToGlobal (table.getRowPosition (*row, true).getCentre())
                                : panel.localPointToGlobal (juce::Point<int> (20, 20));
        juce::Desktop::setMousePosition (target);
        for (int i = 0; i < 50 && juce::Desktop::getMousePosition() != target; ++i)
            pump (10);
        return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    }
};

model::Speaker_setup marked_setup()
{
    // Rows 0 and 1 share a place (an error), row 4 sits on row 2's place as a DIRECT output (a warning).
    return setup_of ({speaker ("FL", 0, -1.0, 1.0, -1.0),
                      speaker ("FL twin", 1, -1.0, 1.0, -1.0),
                      speaker ("FR", 2, 1.0, 2.0, -1.0),
                      speaker ("RL", 3, -1.0, 2.0, 1.0),
                      speaker ("RR", 5, 1.0, 1.0, 1.0)},
                     {},
                     {speaker ("Direct", 4, 1.0, 2.0, -1.0)});
}
} // namespace

TEST_F (Setup_overlay, the_row_under_the_pointer_is_marked_at_its_speaker_in_its_verdicts_colour)
{
    auto& panel = show_page (marked_setup());
    const auto plain = with_pointer_over (panel, std::nullopt);
    ASSERT_FALSE (panel.rowUnderMouse().has_value());

    struct Case
    {
        int row;
        juce::uint32 fill;
    };
    for (const auto& c : {Case{0, 0x80ff0000}, Case{5, 0x80ffff00}, Case{4, 0x80ffffff}})
    {
        const auto marked = with_pointer_over (panel, c.row);
        ASSERT_EQ (panel.rowUnderMouse(), std::optional<std::size_t> (static_cast<std::size_t> (c.row)));
        const auto centre = marker_of (panel, static_cast<std::size_t> (c.row)).roundToInt();
        ASSERT_TRUE (panel.getPreview().getBounds().reduced (15).contains (centre))
            << c.row << " " << centre.toString();
        // The ring is opaque white; inside it the fill lies over what the preview drew.
        int brightest = 0;
        for (int dx = 10; dx <= 14; ++dx)
            brightest = std::max (
                brightest, static_cast<int> (marked.getPixelAt (centre.x + dx, centre.y).getBrightness() * 255.0f));
        EXPECT_GE (brightest, 250) << c.row;
        const auto under = plain.getPixelAt (centre.x, centre.y);
        const auto expected = under.overlaidWith (juce::Colour (c.fill));
        EXPECT_TRUE (sameColour (marked.getPixelAt (centre.x, centre.y), expected.getARGB(), 3)) << c.row;
        // Nothing is drawn away from the marker.
        EXPECT_EQ (marked.getPixelAt (centre.x + 40, centre.y), plain.getPixelAt (centre.x + 40, centre.y)) << c.row;
    }
    panel.removeFromDesktop();
}
