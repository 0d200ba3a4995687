/*
 * Checks the level meters by drawing them into images and reading pixels, and by counting paints
 * while they sit in a window. A test writes levels, labels, colours and clip flags into a
 * Level_analyzer or runs audio blocks through it, and the Meter_list reads them from there when it
 * draws. Tests with snapshots need no window; those about repainting put the list on the desktop
 * and pump the message loop, since their repaints come from it. Plain calculations of column
 * widths, bar heights and colours are checked on static functions alone.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "UI/Engine/IOMeterComponent.h"
#include "UI/Engine/Meter_list.h"
#include "ui/Message_loop.h"
#include "ui/Ui_fixture.h"

using orvn_test::pump;

namespace
{
// Makes an event that can be handed straight to a component's mouse method. The down point is
// where the press began; an event whose two points differ counts as a drag.
juce::MouseEvent mouse_at (juce::Component& component, juce::Point<float> down, juce::Point<float> now, int clicks = 1)
{
    const auto time = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             now,
                             juce::ModifierKeys(),
                             0.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             &component,
                             &component,
                             time,
                             down,
                             time,
                             clicks,
                             down != now);
}

// One strip over its own analyser, 200 x 346: a meter area of 266 pixels below the header.
class Meter_strip : public Themed_test
{
protected:
    // The height is that of the header and the meter area together: 80 + 266 = 346.
    Meter_strip()
    {
        list.setName ("INPUTS");
        list.setBounds (0, 0, 200, 346);
    }

    // Writes the levels straight into the analyser, past its measuring, so a test knows the exact
    // value that is drawn. A colour of 0 leaves the bar to be coloured by its level.
    void show (std::size_t channel, float fast, float slow, juce::uint32 colour = 0)
    {
        analyzer.set_label (channel, "Ch " + std::to_string (channel + 1));
        analyzer.fast_levels[channel] = fast;
        analyzer.slow_levels[channel] = slow;
        analyzer.colours[channel] = colour;
    }

    // Draws at once and without a window. The scale of 1 makes a pixel's position in the image the
    // same as its position in the list.
    juce::Image snapshot() { return list.createComponentSnapshot (list.getLocalBounds(), true, 1.0f); }

    static constexpr int area_top = 80;
    static constexpr int area_height = 266;
    static constexpr int x = 100; // inside the first column

    // Declared before the list, which is built over it and must not outlive it.
    zk::Level_analyzer analyzer;
    Meter_list list{analyzer};
};

bool is_red (juce::Colour c)
{
    // True for the full-scale colour 0xffe93356 (233, 51, 86). The green 0xff2bc27c fails by its
    // red of 43 and the yellow 0xffcaae15 by its green of 174.
    return c.getRed() > 150 && c.getGreen() < 100 && c.getBlue() < 120;
}
} // namespace

TEST (Meter_list_columns, columns_share_the_width_and_narrow_ones_leave_room_for_the_last_header)
{
    struct Case
    {
        int width, active, expected;
    };
    // The cases include the limits. A column is at least 2 wide, even if 256 of them then need 512
    // pixels in a width of 300, and at most 2000. With no active channel the result is 100, and
    // nothing is divided by zero.
    for (const auto& c : {Case{600, 1, 532},
                          Case{400, 20, 12},
                          Case{300, 256, 2},
                          Case{600, 0, 100},
                          Case{100000, 1, 2000},
                          Case{10, 3, 2}})
        EXPECT_EQ (Meter_list::columnWidth (c.width, c.active), c.expected) << c.width << " / " << c.active;
}

TEST (Meter_list_columns, bar_heights_span_66_db_and_colours_follow_the_slow_level)
{
    // The scale runs from -60 to +6 dB, here 10 pixels per dB: 1.0 is 0 dB and gives 600, while
    // 0.001 is -60 dB and gives 0. A level of 2.0 is just above +6 dB and is held at 660. Zero and
    // negative levels have no logarithm and give 0.
    EXPECT_EQ (Meter_list::barHeight (1.0f, 660), 600);
    EXPECT_EQ (Meter_list::barHeight (2.0f, 660), 660);
    EXPECT_EQ (Meter_list::barHeight (10.0f, 660), 660);
    EXPECT_EQ (Meter_list::barHeight (0.001f, 660), 0);
    EXPECT_EQ (Meter_list::barHeight (0.0f, 660), 0);
    EXPECT_EQ (Meter_list::barHeight (-1.0f, 660), 0);

    // The values sit close around the changes of colour: yellow starts somewhere between 0.4 and
    // 0.6, red after 0.985 and at the latest at 1.0.
    const std::vector<std::pair<float, juce::uint32>> colours{{0.0f, 0xff2bc27cu},
                                                              {0.4f, 0xff2bc27cu},
                                                              {0.6f, 0xffcaae15u},
                                                              {0.985f, 0xffcaae15u},
                                                              {1.0f, 0xffe93356u},
                                                              {3.0f, 0xffe93356u}};
    for (const auto& [level, argb] : colours)
        EXPECT_EQ (Meter_list::levelColour (level).getARGB(), argb) << level;
}

TEST_F (Meter_strip, a_full_scale_level_reaches_60_of_66_parts_of_the_meter)
{
    show (0, 1.0f, 1.0f);
    const auto image = snapshot();
    const int top = area_top + area_height - Meter_list::barHeight (1.0f, area_height);
    // 266 x 60 / 66 is 241.8, cut down to 241, so the bar starts at row 105. That row must be red
    // and row 104 not.
    EXPECT_EQ (top, area_top + area_height - 241);
    EXPECT_TRUE (is_red (image.getPixelAt (x, top))) << hex (image.getPixelAt (x, top));
    EXPECT_FALSE (is_red (image.getPixelAt (x, top - 1))) << hex (image.getPixelAt (x, top - 1));
    EXPECT_TRUE (is_red (image.getPixelAt (x, 345)));
}

TEST_F (Meter_strip, the_slow_part_is_the_bar_colour_darkened_and_a_channel_colour_wins)
{
    show (0, 0.0f, 0.0f, 0xffff00ffu);
    // The same strip without a bar. The bars are drawn partly transparent, so the expected colours
    // are worked out from what lies under them.
    const auto empty = snapshot();
    show (0, 0.01f, 0.05f, 0xffff00ffu);
    const auto image = snapshot();

    // 0.01 is -40 dB and gives 80 pixels, 0.05 is about -26 dB and gives 136. The fast part then
    // starts at row 266 and the slow one at row 210, which leaves 56 rows where only the slow part
    // shows.
    const int fast_top = area_top + area_height - Meter_list::barHeight (0.01f, area_height);
    const int slow_top = area_top + area_height - Meter_list::barHeight (0.05f, area_height);
    ASSERT_LT (slow_top, fast_top - 4);
    // Two rows below the edge, so the edge itself does not matter.
    const auto under = empty.getPixelAt (x, fast_top + 2);
    EXPECT_TRUE (
        sameColour (image.getPixelAt (x, fast_top + 2), under.overlaidWith (juce::Colour (0xccff00ffu)).getARGB(), 3));
    const auto under_slow = empty.getPixelAt (x, slow_top + 2);
    // 0xb6 is 182, the 255 of the channel colour divided by 1.4; the alpha of 0xcc is the same as
    // in the fast part.
    EXPECT_TRUE (sameColour (
        image.getPixelAt (x, slow_top + 2), under_slow.overlaidWith (juce::Colour (0xccb600b6u)).getARGB(), 3));
}

TEST_F (Meter_strip, a_clip_stays_tinted_until_a_mouse_up_clears_every_flag)
{
    show (0, 0.0f, 0.0f);
    const auto clean = snapshot().getPixelAt (x, area_top + 10);
    show (1, 0.0f, 0.0f);
    analyzer.clipped[0] = true;
    // Channel 200 has no label and no level here, yet its flag must be cleared along with the one
    // in view.
    analyzer.clipped[200] = true;

    // Read further left than before, because two channels now share the width and the first column
    // is narrower.
    const auto tinted = snapshot().getPixelAt (x - 30, area_top + 10);
    EXPECT_GT (tinted.getRed(), clean.getRed() + 20) << hex (tinted);
    // Drawing does not use up the flag: a second image has the same tint.
    EXPECT_TRUE (sameColour (snapshot().getPixelAt (x - 30, area_top + 10), tinted.getARGB()));

    // The point lies in the header, outside the meter area, so the click need not hit the clipped
    // column.
    list.mouseUp (mouse_at (list, {5, 5}, {5, 5}));
    for (std::size_t ch = 0; ch < zk::Level_analyzer::max_channels; ++ch)
        EXPECT_FALSE (analyzer.is_clipped (ch)) << ch;
    EXPECT_LT (snapshot().getPixelAt (x - 30, area_top + 10).getRed(), tinted.getRed());
}

TEST_F (Meter_strip, the_background_is_drawn_again_only_when_a_label_or_the_channel_count_changes)
{
    show (0, 0.5f, 0.5f);
    list.setVisible (true);
    list.addToDesktop (0);
    // Returns the total number of background drawings so far, not those of this span, so the
    // checks compare it with an earlier total.
    auto frames_of = [this] (int ms)
    {
        pump (ms);
        return list.getBackgroundRenderCount();
    };
    const auto settled = frames_of (200);
    // A level moves a bar but belongs to no part of the background, so the count must stand still.
    analyzer.fast_levels[0] = 0.9f;
    EXPECT_EQ (frames_of (200), settled);

    analyzer.set_label (0, "Vox");
    EXPECT_EQ (frames_of (200), settled + 1);

    analyzer.set_label (3, "Gtr");
    const auto after_new_channel = frames_of (200);
    // A new channel may take more than one drawing to settle, so only a lower limit is given; the
    // next check wants it to have come to rest.
    EXPECT_GE (after_new_channel, settled + 2);
    EXPECT_EQ (frames_of (200), after_new_channel);
    list.removeFromDesktop();
}

TEST_F (Meter_strip, a_list_resized_while_hidden_draws_its_background_only_once_painted)
{
    show (0, 0.5f, 0.5f);
    const auto before = list.getBackgroundRenderCount();
    // Ends at the height the fixture started with, so the pixel check below can use the same
    // measures.
    for (int height : {300, 320, 346})
        list.setBounds (0, 0, 200, height);
    EXPECT_EQ (list.getBackgroundRenderCount(), before) << "never shown, never drawn";

    list.setVisible (true);
    list.addToDesktop (0);
    EXPECT_TRUE (orvn_test::pump_until ([this] { return list.getPaintCount() > 0; }));
    EXPECT_GT (list.getBackgroundRenderCount(), before);
    // Drawn for the size it has: the scale's 0 dB line sits where the full height puts it.
    const auto line = snapshot().getPixelAt (40, static_cast<int> (area_top + area_height * 6.0 / 66.0));
    // The line is looked for at 80 + 266 x 6 / 66 = 104.18, so in row 104. A background kept from
    // one of the smaller heights would have it elsewhere.
    EXPECT_GT (line.getRed(), 0x2b + 0x30) << line.toDisplayString (true);
    list.removeFromDesktop();
}

TEST_F (Meter_strip, a_list_whose_bars_stand_still_paints_nothing_until_one_moves)
{
    show (0, 0.0f, 0.0f);
    show (1, 0.5f, 0.5f);
    list.setVisible (true);
    list.addToDesktop (0);
    // Still: a span of ten ticks' time goes by without a paint. A list that paints at every
    // tick never gets there; a loaded machine only takes longer to.
    auto comes_to_rest = [this]
    {
        auto last = list.getPaintCount();
        auto quiet_since = juce::Time::getMillisecondCounter();
        return orvn_test::pump_until (
            [&]
            {
                // Any paint restarts the span, so only an unbroken 330 ms counts as rest. The
                // difference of two unsigned counters stays right even when the counter wraps
                // around.
                if (list.getPaintCount() != last)
                {
                    last = list.getPaintCount();
                    quiet_since = juce::Time::getMillisecondCounter();
                }
                return juce::Time::getMillisecondCounter() - quiet_since >= 330;
            },
            10000);
    };
    // Waits for the first paint; otherwise a list that has not been drawn yet would pass as one at
    // rest.
    EXPECT_TRUE (orvn_test::pump_until ([this] { return list.getPaintCount() > 0; }));
    EXPECT_TRUE (comes_to_rest());

    analyzer.fast_levels[1] = 0.9f;
    // The count is taken when the lambda is made, before the message loop runs again, so the paint
    // caused by the new level cannot be missed.
    EXPECT_TRUE (
        orvn_test::pump_until ([this, before = list.getPaintCount()] { return list.getPaintCount() > before; }));
    EXPECT_TRUE (comes_to_rest());

    // A clip tints the column even when its bars stand still.
    analyzer.clipped[0] = true;
    EXPECT_TRUE (
        orvn_test::pump_until ([this, before = list.getPaintCount()] { return list.getPaintCount() > before; }));
    list.removeFromDesktop();
}

TEST (IOMeterComponent_layout, the_strips_are_named_and_a_double_click_recentres_the_divider)
{
    zk::Level_analyzer inputs, outputs;
    IOMeterComponent meters (inputs, outputs);
    // The width comes from the constructor; no size has been set yet.
    EXPECT_EQ (meters.getBounds().getWidth(), 600);
    EXPECT_EQ (meters.getInputMeters().getName(), "INPUTS");
    EXPECT_EQ (meters.getOutputMeters().getName(), "OUTPUTS");
    meters.setSize (600, 800);
    // The divider is 4 pixels thick and starts out centred: (800 - 4) / 2 = 398.
    EXPECT_EQ (meters.getResizerBar().getY(), 398);

    auto& bar = meters.getResizerBar();
    // The press comes first because the bar measures the drag from where it was pressed. Moving
    // 150 down takes it from 398 to 548, and the outputs begin 4 pixels lower, at 552.
    bar.mouseDown (mouse_at (bar, {2, 2}, {2, 2}));
    bar.mouseDrag (mouse_at (bar, {2, 2}, {2, 152}));
    EXPECT_EQ (bar.getY(), 548);
    EXPECT_EQ (meters.getOutputMeters().getY(), 552);

    bar.mouseDoubleClick (mouse_at (bar, {2, 2}, {2, 2}, 2));
    // The double click gives the inputs exactly half the height, so the bar starts at 400 and not
    // at the 398 of the first layout.
    EXPECT_EQ (bar.getY(), 400);
    EXPECT_EQ (meters.getInputMeters().getHeight(), 400);
}

// The audio thread measures blocks while the views draw and clear clips: no lock on either
// side, and every value drawn is one the audio thread wrote (run under the thread sanitizer).
TEST_F (Meter_strip, the_meters_draw_while_an_audio_thread_measures_blocks)
{
    for (std::size_t ch = 0; ch < 16; ++ch)
        show (ch, 0.0f, 0.0f);
    // Set before the thread starts, so the two threads do not share this write.
    analyzer.sample_rate = 48000.0f;
    std::atomic<bool> stop{false};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (16, 256);
            // The level climbs in steps of 0.01 to just past 1.5 and starts again, so the blocks
            // run from silence to beyond full scale while the strip is being drawn.
            for (float level = 0.0f; !stop.load(); level = level > 1.5f ? 0.0f : level + 0.01f)
            {
                for (int ch = 0; ch < 16; ++ch)
                    juce::FloatVectorOperations::fill (block.getWritePointer (ch), level, 256);
                analyzer.process (block, 16);
            }
        });
    // Only EXPECT is used until the join: an ASSERT would leave the function with the thread still
    // running, and destroying it then ends the program.
    for (int frame = 0; frame < 20; ++frame)
    {
        const auto image = snapshot();
        EXPECT_TRUE (image.isValid());
        list.mouseUp (mouse_at (list, {5, 5}, {5, 5}));
    }
    stop = true;
    // Joined before the last reads, and before the fixture destroys the analyser the thread works
    // on.
    audio.join();
    for (std::size_t ch = 0; ch < 16; ++ch)
        EXPECT_TRUE (std::isfinite (analyzer.fast_level (ch)));
}

TEST_F (Meter_strip, a_coloured_channel_falls_to_nothing_within_ten_seconds_of_silence_after_a_sine)
{
    show (0, 0.0f, 0.0f, 0xffff00ff);
    analyzer.sample_rate = 48000.0f;
    juce::AudioBuffer<float> block (1, 256);
    // 188 blocks of 256 samples are 48128, about one second at 48 kHz.
    for (int i = 0; i < 256; ++i)
        block.setSample (0, i, 0.2f * std::sin (static_cast<float> (i) * 0.13f));
    // A second of the sine, as a test client plays it, then ten seconds of silence.
    for (int n = 0; n < 188; ++n)
        analyzer.process (block, 1);
    // Finds the magenta and its darker slow part alike: red and blue both lie well above green.
    const auto is_bar = [] (juce::Colour c)
    { return c.getRed() > c.getGreen() + 40 && c.getBlue() > c.getGreen() + 40; };
    const auto playing = boundsOfPixels (snapshot(), is_bar);
    // A peak of 0.2 is about -14 dB, 46 of the 66 parts, which would be 185 pixels; half the area
    // is 133. The check makes sure there is a bar that can fall.
    ASSERT_GT (playing.getHeight(), area_height / 2) << playing.toString();

    block.clear();
    // 1875 x 256 is 480000 samples, ten seconds at 48 kHz. After them not one pixel of the bar may
    // be left.
    for (int n = 0; n < 1875; ++n)
        analyzer.process (block, 1);
    EXPECT_TRUE (boundsOfPixels (snapshot(), is_bar).isEmpty()) << analyzer.slow_level (0);
}
