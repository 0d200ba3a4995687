/*
 * Checks the presets grid offline, by handing it lists directly, and online, by letting it poll a
 * peer on a loop-back port that answers from a temporary folder. Offline, a list takes effect
 * within the call, so pages, marks, bounds and pixels are read straight after it; a page click has
 * to be followed by a list before the new page shows. Online, the tests pump the message loop
 * until a condition holds and measure time in requests received, since timers keep no exact pace
 * on a busy machine.
 */
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "common/Temporary_settings.h"
#include "orvn_ui/PresetsComponent.h"
#include "osc/Osc_test_support.h"
#include "ui/Message_loop.h"
#include "ui/Preset_list_peer.h"
#include "ui/Ui_fixture.h"

using namespace juce;

namespace
{
using orvn_test::pump;

// Gives "Preset 01", "Preset 02" and so on, or an empty list for 0. The padding keeps alphabetical
// and numeric order the same up to 99.
StringArray numbered (int count)
{
    StringArray names;
    for (int i = 0; i < count; ++i)
        names.add ("Preset " + String (i + 1).paddedLeft ('0', 2));
    return names;
}

class Presets_grid : public ::testing::Test
{
protected:
    Presets_grid()
    {
        LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // Cached typefaces could come from the look and feel of an earlier test, so the cache is
        // emptied whenever the default changes.
        Typeface::clearTypefaceCache();
        grid.setSize (1000, 800);
    }
    ~Presets_grid() override
    {
        // Runs before the members are destroyed, so the default never points to a look and feel
        // that is gone.
        LookAndFeel::setDefaultLookAndFeel (nullptr);
        Typeface::clearTypefaceCache();
    }

    // In slot order: the first visible button shows the first name of the page.
    std::vector<PresetsComponent::PresetButton*> shown() const
    {
        std::vector<PresetsComponent::PresetButton*> buttons;
        for (auto* button : grid.presetButtons)
            if (button->isVisible())
                buttons.push_back (button);
        return buttons;
    }

    // The fixture does not connect its client, so a click brings no reply here. The list is handed
    // over by the test, and that is what fills the new page.
    void nextPage (StringArray const& names, String const& current = {})
    {
        grid.buttonClicked (grid.nextPageButton.get());
        grid.presetListReceived (names, current);
    }

    OrvnAirLookAndFeel lookAndFeel{Colour (PresetsComponent::presetsAccent)};
    orvn::ORVNOSCClient client;
    // Declared after the client it is built with, and therefore destroyed before it.
    PresetsComponent grid{client};
};

TEST_F (Presets_grid, starts_at_zero_of_zero_with_twelve_hidden_buttons)
{
    // A new grid, because the fixture has resized its own and the default size is checked here.
    PresetsComponent fresh (client);
    EXPECT_EQ (fresh.getBounds(), Rectangle<int> (0, 0, 1000, 600));
    // "0/0" means no reply has come yet. A reply without names gives "1 / 0" instead, as the first
    // row of the page cases shows.
    EXPECT_EQ (fresh.pageLabel->getText(), "0/0");
    EXPECT_EQ (fresh.presetButtons.size(), 12);
    for (auto* button : fresh.presetButtons)
        EXPECT_FALSE (button->isVisible());
}

// One row: a list of firstCount names, nextClicks clicks on next with the same list, then a list
// of lastCount names. The other fields describe the grid after that last list.
struct Page_case
{
    const char* name;
    int firstCount;
    int nextClicks;
    int lastCount;
    const char* label;
    int buttons;
    bool previous;
    bool next;
};

// Lets googletest print the row's name in a failure rather than its bytes.
void PrintTo (const Page_case& c, std::ostream* os)
{
    *os << c.name;
}

class Presets_grid_pages : public Presets_grid, public ::testing::WithParamInterface<Page_case>
{
};

TEST_P (Presets_grid_pages, pages_twelve_names_at_a_time_and_follows_a_shrinking_list)
{
    const auto& c = GetParam();
    grid.presetListReceived (numbered (c.firstCount), {});
    for (int i = 0; i < c.nextClicks; ++i)
        nextPage (numbered (c.firstCount));
    // The page may no longer exist in this list. With 36 names and two clicks the grid is on page
    // index 2; 24 names leave indexes 0 and 1, so it drops to 1, shows "2 / 2" and starts at name
    // 12, "Preset 13".
    grid.presetListReceived (numbered (c.lastCount), {});

    EXPECT_EQ (grid.pageLabel->getText(), c.label);
    EXPECT_EQ ((int)shown().size(), c.buttons);
    EXPECT_EQ (grid.previousPageButton->isEnabled(), c.previous);
    EXPECT_EQ (grid.nextPageButton->isEnabled(), c.next);
    // currentPage counts from 0 while the label counts from 1.
    const auto first = 12 * (grid.currentPage);
    for (auto* button : shown())
        EXPECT_EQ (button->getButtonText(), numbered (c.lastCount)[first + grid.presetButtons.indexOf (button)]);
}

// The page count rounds up: 12 names fill one page, 13 need two. An empty list has no pages, yet
// the grid stays on index 0, hence "1 / 0".
INSTANTIATE_TEST_SUITE_P (Lists,
                          Presets_grid_pages,
                          ::testing::Values (Page_case{"no_names", 0, 0, 0, "1 / 0", 0, false, false},
                                             Page_case{"twelve_names", 12, 0, 12, "1 / 1", 12, false, false},
                                             Page_case{"thirteen_names", 13, 0, 13, "1 / 2", 12, false, true},
                                             Page_case{"thirteen_second_page", 13, 1, 13, "2 / 2", 1, true, false},
                                             Page_case{"three_pages_middle", 36, 1, 36, "2 / 3", 12, true, true},
                                             Page_case{"last_of_three_then_two", 36, 2, 24, "2 / 2", 12, true, false},
                                             Page_case{"second_page_then_none", 13, 1, 0, "1 / 0", 0, false, false}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Presets_grid, lays_out_label_page_buttons_and_a_three_by_four_grid)
{
    grid.presetListReceived (numbered (13), {});
    EXPECT_EQ (grid.pageLabel->getBounds(), Rectangle<int> (425, 650, 150, 50));
    EXPECT_EQ (grid.previousPageButton->getBounds(), Rectangle<int> (50, 700, 200, 50));
    // Smaller than the previous button but with the same margin of 50 on its side: 758 + 192 =
    // 950, and 702 + 48 = 750 is where both buttons end.
    EXPECT_EQ (grid.nextPageButton->getBounds(), Rectangle<int> (758, 702, 192, 48));
    EXPECT_EQ (grid.buttonArea->getBounds(), Rectangle<int> (50, 50, 900, 600));
    // The area of 900 by 600 splits into cells of 300 by 150, each inset by 10, which gives 280 by
    // 130. Button 11 is in column 2 and row 3: x = 50 + 600 + 10 = 660, y = 50 + 450 + 10 = 510.
    EXPECT_EQ (grid.presetButtons[0]->getBounds(), Rectangle<int> (60, 60, 280, 130));
    EXPECT_EQ (grid.presetButtons[2]->getBounds(), Rectangle<int> (660, 60, 280, 130));
    EXPECT_EQ (grid.presetButtons[3]->getBounds(), Rectangle<int> (60, 210, 280, 130));
    EXPECT_EQ (grid.presetButtons[11]->getBounds(), Rectangle<int> (660, 510, 280, 130));

    // A short page fills from slot 0 and its button keeps the normal size.
    nextPage (numbered (13));
    ASSERT_EQ (shown().size(), 1u);
    EXPECT_EQ (shown()[0], grid.presetButtons[0]);
    EXPECT_EQ (shown()[0]->getBounds(), Rectangle<int> (60, 60, 280, 130));
    EXPECT_EQ (shown()[0]->getButtonText(), "Preset 13");
}

TEST_F (Presets_grid, marks_only_the_button_whose_name_is_the_current_one_in_the_same_case)
{
    const StringArray names{"DEFAULT", "Live", "live show"};
    struct Case
    {
        const char* current;
        int marked;
    };
    // -1 equals no index, so in those rows every button must be unmarked. Each reply must also
    // take back the mark of the one before.
    for (const auto& c : {Case{"Live", 1}, Case{"LIVE", -1}, Case{"", -1}, Case{"Gone", -1}, Case{"DEFAULT", 0}})
    {
        grid.presetListReceived (names, c.current);
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ (grid.presetButtons[i]->isCurrent, i == c.marked) << c.current << " button " << i;
    }
}

// Collects each distinct pixel colour, so a test can ask whether a text colour occurs without
// knowing where the font puts its strokes.
std::set<uint32> coloursIn (const Image& image)
{
    std::set<uint32> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return colours;
}

TEST_F (Presets_grid, paints_buttons_in_the_accent_or_white_for_the_current_one_over_faint_tiles)
{
    grid.presetListReceived ({"Current", "Other"}, "Current");
    // At scale 1 the image's pixels are the grid's coordinates, so the points below follow from
    // the layout: 62 lies 2 inside the first button, and 362 and 662 are the same spot one and two
    // cells further right.
    const auto page = grid.createComponentSnapshot (grid.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (samePixel (page, 5, 5, 0xff252525));
    EXPECT_TRUE (samePixel (page, 62, 62, 0xffffffff)) << "current, a corner away from its text";
    EXPECT_TRUE (samePixel (page, 362, 62, 0xff2bc27c));
    // An empty slot is the accent laid over the background at 64 / 255, about a quarter: green
    // goes from 37 to about 76. The tolerance of 2 leaves room for rounding.
    const auto tile = Colour (0xff252525).interpolatedWith (Colour (0xff2bc27c), 0x40 / 255.0f);
    EXPECT_TRUE (sameColour (page.getPixelAt (662, 62), tile.getARGB(), 2)) << "an empty slot shows a faint tile";
    EXPECT_TRUE (samePixel (page, 655, 55, 0xff252525)) << "between the tiles";

    struct Case
    {
        bool current, highlighted, down;
        uint32 fill, text;
    };
    // The fill changes with the mouse state, the text colour does not: dark on the current button,
    // white on the others.
    const Case cases[] = {
        {true, false, false, 0xffffffff, 0xff242424},
        {true, true, false, 0xffd4d4d4, 0xff242424},
        {true, true, true, 0xff979797, 0xff242424},
        {false, false, false, 0xff2bc27c, 0xffffffff},
        {false, true, false, 0xff67d3a1, 0xffffffff},
        {false, true, true, 0xff499673, 0xffffffff},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (hex (Colour (c.fill)));
        PresetsComponent::PresetButton button;
        button.setSize (280, 130);
        // Wide strokes leave some pixels fully covered by the text; at the edges antialiasing
        // mixes the text colour with the fill.
        button.setButtonText ("WWW");
        button.isCurrent = c.current;
        auto image = blankImage (280, 130);
        {
            // The inner scope ends the Graphics before the pixels are read, so that all drawing
            // has reached the image.
            Graphics g (image);
            button.paintButton (g, c.highlighted, c.down);
        }
        EXPECT_TRUE (samePixel (image, 2, 2, c.fill));
        EXPECT_TRUE (coloursIn (image).count (c.text) > 0) << "no pixel in the text colour " << hex (Colour (c.text));
    }
}

TEST_F (Presets_grid, the_same_reply_again_leaves_the_grid_untouched_and_any_change_shows)
{
    // Each button hidden and shown again would repaint the whole grid at every poll.
    struct Visibility_count : ComponentListener
    {
        int changes = 0;
        void componentVisibilityChanged (Component&) override { ++changes; }
    } counted;
    for (auto* button : grid.presetButtons)
        button->addComponentListener (&counted);
    const auto names = numbered (13);
    grid.presetListReceived (names, "Preset 02");
    // The first list has to show buttons, so this count is above zero and the comparison after the
    // second list means something.
    const auto applied = counted.changes;
    EXPECT_GT (applied, 0);
    grid.presetListReceived (names, "Preset 02");
    EXPECT_EQ (counted.changes, applied) << "an unchanged reply";

    struct Change
    {
        const char* name;
        std::function<void()> reply;
        std::function<bool()> shown;
    };
    // The steps build on one another: the second keeps "Preset 03" as the current name, so just
    // the renamed entry differs, and the third goes back to the first names while turning the
    // page.
    const Change changes[] = {
        {"another current one",
         [&] { grid.presetListReceived (names, "Preset 03"); },
         [&] { return grid.presetButtons[2]->isCurrent && !grid.presetButtons[1]->isCurrent; }},
        {"a renamed preset",
         [&]
         {
             auto renamed = names;
             renamed.set (0, "First");
             grid.presetListReceived (renamed, "Preset 03");
         },
         [&] { return grid.presetButtons[0]->getButtonText() == "First"; }},
        {"the next page", [&] { nextPage (names, "Preset 03"); }, [&] { return shown().size() == 1u; }},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        change.reply();
        EXPECT_TRUE (change.shown());
    }
    // The counter is a local and goes before the grid does, so the buttons must let go of it here.
    for (auto* button : grid.presetButtons)
        button->removeComponentListener (&counted);
}

TEST_F (Presets_grid, a_click_on_a_preset_sends_its_name_and_page_buttons_stay_in_range)
{
    orvn_test::Temporary_settings settings;
    orvn_test::Preset_list_peer peer (settings.user_folder());
    // Takes the peer's port, so the peer has to be bound before the client is made.
    orvn::ORVNOSCClient connected (peer.port());
    connected.connect ("127.0.0.1", 0);
    PresetsComponent remote (connected);
    remote.presetListReceived ({"Live", "Rehearsal"}, "Live");
    // The click is posted as a message and the name then travels through a socket, so the loop
    // below pumps until it arrives.
    remote.presetButtons[1]->triggerClick();
    for (int i = 0; i < 100 && peer.loads.empty(); ++i)
        pump (20);
    EXPECT_EQ (peer.loads, (std::vector<String>{"Rehearsal"}));

    // Two names make one page, so neither direction may move the index off 0.
    remote.buttonClicked (remote.previousPageButton.get());
    EXPECT_EQ (remote.currentPage, 0);
    remote.buttonClicked (remote.nextPageButton.get());
    EXPECT_EQ (remote.currentPage, 0) << "one page only";
}

// The grid on screen, polling a peer that answers like the renderer.
class Presets_grid_online : public Presets_grid
{
protected:
    Presets_grid_online()
    {
        settings.user_folder().getChildFile ("ORVN/Presets").createDirectory();
        // Made out of order and in mixed case, so that "A", "b", "DEFAULT" in the grid shows the
        // peer's sorting. "b" is then stored as the current preset, which the peer puts first in
        // its reply.
        for (const char* name : {"DEFAULT", "b", "A"})
            folder().getChildFile (String (name) + ".ORVNSettings").replaceWithText (name);
        zk::AppProperties::getInstance()->getUserSettings()->setValue ("presetName", "b");
    }

    File folder() const { return settings.user_folder().getChildFile ("ORVN/Presets"); }

    // Puts the component in a window of its own and waits a limited time for it to show. It does
    // not fail by itself when that never happens.
    void show (Component& component)
    {
        component.addToDesktop (ComponentPeer::windowAppearsOnTaskbar);
        component.setVisible (true);
        for (int i = 0; i < 100 && !component.isShowing(); ++i)
            pump (20);
    }

    // Generous: timers run late on a loaded machine.
    static bool waitFor (const std::function<bool()>& done) { return orvn::testing::pump_until (done, 30000); }

    // Comes first because folder() reads it while the peer below is being initialised.
    orvn_test::Temporary_settings settings;
    orvn_test::Preset_list_peer peer{folder()};
    // Knows the peer's port but is not connected until a test calls connect(), which allows a
    // start without a renderer.
    orvn::ORVNOSCClient online{peer.port()};
};

TEST_F (Presets_grid_online, is_disabled_until_the_first_reply_enabled_while_replies_come_and_while_they_come_back)
{
    ASSERT_TRUE (peer.bound);
    PresetsComponent page (online);
    page.setSize (1000, 800);
    show (page);
    ASSERT_TRUE (page.isShowing());
    // Not connected yet: every poll goes nowhere, and the first one disables the grid.
    ASSERT_TRUE (waitFor ([&] { return !page.isEnabled(); }));
    EXPECT_EQ (page.pageLabel->getText(), "0/0");

    online.connect ("127.0.0.1", 0);
    ASSERT_TRUE (waitFor ([&] { return page.isEnabled(); }));
    EXPECT_GT (peer.requests, 0);
    EXPECT_EQ (page.pageLabel->getText(), "1 / 1");
    ASSERT_EQ (page.presetButtons[0]->getButtonText(), "A");
    EXPECT_EQ (page.presetButtons[1]->getButtonText(), "b");
    EXPECT_EQ (page.presetButtons[2]->getButtonText(), "DEFAULT");
    EXPECT_TRUE (page.presetButtons[1]->isCurrent);

    // Sampled over fifteen replies, well over the second a reply keeps the grid enabled for.
    const auto answered = peer.requests;
    // A sample is taken each time the wait checks its condition, so a grid that went disabled
    // between two replies would be caught, not just its state at the end.
    int disabledSamples = 0;
    ASSERT_TRUE (waitFor (
        [&]
        {
            disabledSamples += page.isEnabled() ? 0 : 1;
            return peer.requests >= answered + 15;
        }));
    EXPECT_EQ (disabledSamples, 0) << "replies keep coming";

    peer.fallSilent();
    ASSERT_TRUE (waitFor ([&] { return !page.isEnabled(); }));
    // Requests keep arriving although the grid is disabled. That polling is what lets it notice
    // the peer's return below.
    EXPECT_GT (peer.unanswered, 0);
    EXPECT_EQ (page.pageLabel->getText(), "1 / 1") << "the last page stays";
    EXPECT_TRUE (page.presetButtons[1]->isVisible());

    peer.answerAgain();
    ASSERT_TRUE (waitFor ([&] { return page.isEnabled(); }));
    EXPECT_EQ (page.pageLabel->getText(), "1 / 1");
    EXPECT_TRUE (page.presetButtons[1]->isCurrent);
}

TEST_F (Presets_grid_online, asks_nothing_while_hidden)
{
    online.connect ("127.0.0.1", 0);
    PresetsComponent page (online);
    // A grid on screen with a peer of its own is the clock: the hidden one stays quiet while
    // the shown one asks again and again.
    orvn_test::Preset_list_peer witnessPeer{folder()};
    orvn::ORVNOSCClient witnessClient{witnessPeer.port()};
    witnessClient.connect ("127.0.0.1", 0);
    PresetsComponent witness (witnessClient);
    show (witness);
    // True once the witness has received the given number of further requests; the count starts at
    // the call.
    const auto witnessAsks = [&] (int times)
    {
        const auto from = witnessPeer.requests;
        return waitFor ([&] { return witnessPeer.requests >= from + times; });
    };
    // The hidden page has a connected client too, so its silence cannot be put down to a missing
    // connection.
    ASSERT_TRUE (witnessAsks (4));
    EXPECT_EQ (peer.requests, 0) << "never shown";

    show (page);
    // Shows that this page does poll when visible, without which the silence after hiding it would
    // prove nothing.
    ASSERT_TRUE (waitFor ([&] { return peer.requests >= 2; }));

    page.setVisible (false);
    // A request sent just before is still on its way.
    ASSERT_TRUE (witnessAsks (2));
    // Read after two rounds of the witness, so a late request is already counted and any further
    // one must have been sent while hidden.
    const auto asked = peer.requests;
    ASSERT_TRUE (witnessAsks (4));
    EXPECT_EQ (peer.requests, asked);
}
} // namespace
