// Pages whose timers rest while they are not on screen: behind another tab, in a hidden
// window or off the desktop. What a page shows must be current the moment it appears.
#include <gtest/gtest.h>

#include "Scene_view_fixture.h"
#include "UI/Engine/Meter_list.h"
#include "orvn_ui/Timer_while_showing.h"
#include "ui/Message_loop.h"
#include "ui/Ui_fixture.h"

using orvn_test::pump;

namespace
{
// A page that shows a value, copied at each tick of its timer.
class Counting_page : public juce::Component
{
public:
    int value = 0;
    int shown = -1;
    int ticks = 0;
    Timer_while_showing ticking{*this,
                                [this]
                                {
                                    ++ticks;
                                    shown = value;
                                },
                                20};
};

// A window on the desktop with two tabs: OTHER first, the page under test second.
class Tabbed_window : public Themed_test
{
protected:
    void open (juce::Component& page)
    {
        window.setSize (800, 600);
        window.addAndMakeVisible (tabs);
        tabs.setBounds (window.getLocalBounds());
        tabs.addTab ("OTHER", juce::Colours::grey, &other, false);
        tabs.addTab ("PAGE", juce::Colours::grey, &page, false);
        tabs.setCurrentTabIndex (0);
        window.addToDesktop (0);
        window.setVisible (true);
        for (int i = 0; i < 100 && !other.isShowing(); ++i)
            pump (20);
        ASSERT_TRUE (other.isShowing());
    }

    ~Tabbed_window() override
    {
        window.removeFromDesktop();
        tabs.clearTabs();
    }

    juce::Component window;
    juce::TabbedComponent tabs{juce::TabbedButtonBar::TabsAtLeft};
    juce::Component other;
};

TEST_F (Tabbed_window, a_page_ticks_only_while_it_shows_and_at_once_when_it_appears)
{
    Counting_page page;
    open (page);
    pump (200);
    EXPECT_EQ (page.ticks, 0) << "behind another tab";
    EXPECT_FALSE (page.ticking.is_running());

    page.value = 1;
    tabs.setCurrentTabIndex (1);
    EXPECT_EQ (page.shown, 1) << "current before anything is painted";
    EXPECT_TRUE (page.ticking.is_running());
    const auto first = page.ticks;
    for (int i = 0; i < 500 && page.ticks < first + 3; ++i)
        pump (10);
    EXPECT_GE (page.ticks, first + 3) << "ticks while showing";

    // Each way off the screen stops it, and each way back shows the value of the moment;
    // a window taken off the desktop says nothing, so its page skips its ticks instead.
    struct Way
    {
        const char* name;
        std::function<void()> hide, show;
        bool announced;
    };
    const Way ways[] = {
        {"another tab", [&] { tabs.setCurrentTabIndex (0); }, [&] { tabs.setCurrentTabIndex (1); }, true},
        {"a hidden window", [&] { window.setVisible (false); }, [&] { window.setVisible (true); }, true},
        {"a hidden page", [&] { page.setVisible (false); }, [&] { page.setVisible (true); }, true},
        {"off the desktop", [&] { window.removeFromDesktop(); }, [&] { window.addToDesktop (0); }, false},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        way.hide();
        EXPECT_EQ (page.ticking.is_running(), !way.announced);
        const auto resting = page.ticks;
        pump (100);
        EXPECT_EQ (page.ticks, resting);

        ++page.value;
        way.show();
        for (int i = 0; i < 100 && !page.isShowing(); ++i)
            pump (20);
        ASSERT_TRUE (page.isShowing());
        if (way.announced)
        {
            EXPECT_EQ (page.shown, page.value);
        }
        for (int i = 0; i < 500 && page.shown != page.value; ++i)
            pump (10);
        EXPECT_EQ (page.shown, page.value);
        EXPECT_TRUE (page.ticking.is_running());
    }
}

TEST_F (Tabbed_window, the_scene_view_reads_nothing_while_hidden_and_shows_the_moves_made_meanwhile_at_once)
{
    using namespace scene_test;
    Recording_handler handler;
    handler.sources.push_back (make_source ("a", 0, 0.0, 0.0, 0.0));
    SceneEditor editor (&handler);
    open (editor);
    pump (200);
    EXPECT_EQ (handler.reads, 0);

    handler.sources[0].position.__set_x (0.8);
    handler.sources[0].position.__set_y (-0.5);
    tabs.setCurrentTabIndex (1);
    EXPECT_EQ (handler.reads, 1);

    // What a view that had followed the source all along would draw.
    SceneEditor following (&handler);
    following.setSize (editor.getWidth(), editor.getHeight());
    tick (following);
    const auto shown = painted (editor);
    const auto expected = painted (following);
    int differing = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            differing += shown.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST_F (Tabbed_window, meters_relabelled_while_hidden_draw_the_new_labels_when_they_appear)
{
    zk::Level_analyzer analyzer;
    analyzer.set_label (0, "Ch 1");
    Meter_list meters (analyzer);
    open (meters);
    // Shown once, so that showing it again does not resize it.
    tabs.setCurrentTabIndex (1);
    pump (100);
    tabs.setCurrentTabIndex (0);
    const auto before = meters.getBackgroundRenderCount();

    analyzer.set_label (0, "Vox");
    pump (200);
    EXPECT_EQ (meters.getBackgroundRenderCount(), before) << "hidden meters draw nothing";

    tabs.setCurrentTabIndex (1);
    EXPECT_GT (meters.getBackgroundRenderCount(), before) << "the labels of the moment, from the first paint";
}
} // namespace
