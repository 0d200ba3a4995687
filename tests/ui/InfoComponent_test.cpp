/*
 * Checks a help overlay through its child components, its text, its painted pixels and its answer
 * to the close button and the Escape key. The fixture holds one overlay sized 1300 x 900 under a
 * themed default look and feel, and its helpers find the children by type or by text. Text tests
 * call helpText with made-up contacts, so they know what the paragraphs must begin with. Clicks
 * and keys arrive through the message loop, so those tests pump it before they look. The Escape
 * test also needs an X display and the xdotool program.
 */
#include <gtest/gtest.h>

#include "UI/About/InfoComponent.h"
#include "ui/Message_loop.h"
#include "ui/Ui_fixture.h"

using namespace juce;

namespace
{
using orvn_test::pump;

class Help_overlay : public ::testing::Test
{
protected:
    Help_overlay()
    {
        // The overlay member is already built when this body runs; the size is set last, so the
        // layout here happens with the theme as the default.
        LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // Typefaces cached under the former default look and feel would otherwise still be used.
        Typeface::clearTypefaceCache();
        overlay.setSize (1300, 900);
    }
    ~Help_overlay() override
    {
        // This runs before the members are destroyed, so the default is not left pointing to a
        // dead lookAndFeel.
        LookAndFeel::setDefaultLookAndFeel (nullptr);
        Typeface::clearTypefaceCache();
    }

    template <typename Type> std::vector<Type*> children()
    {
        std::vector<Type*> found;
        for (auto* child : overlay.getChildren())
            if (auto* typed = dynamic_cast<Type*> (child))
                found.push_back (typed);
        return found;
    }

    // The whole text must match, and the first match wins. Without one it throws, which GoogleTest
    // reports as a failure of the test, so callers need no null check.
    Label& labelWith (String const& text)
    {
        for (auto* label : children<Label>())
            if (label->getText() == text)
                return *label;
        throw std::runtime_error ("no label with that text");
    }

    TextButton& closeButton() { return *children<TextButton>().at (0); }

    OrvnAirLookAndFeel lookAndFeel{Colour (0xffa1a1a1)};
    InfoComponent overlay;
};

TEST_F (Help_overlay, lays_out_heading_text_credit_and_close_for_its_size)
{
    EXPECT_EQ (labelWith ("HELP").getBounds(), Rectangle<int> (50, 40, 150, 60));
    EXPECT_EQ (labelWith (InfoComponent::helpText()).getBounds(), Rectangle<int> (50, 110, 558, 680));
    EXPECT_EQ (closeButton().getBounds(), Rectangle<int> (1175, 25, 100, 50));
    EXPECT_EQ (closeButton().getButtonText(), "CLOSE");
    EXPECT_EQ (closeButton().findColour (TextButton::buttonOnColourId), Colour (0xffe93356));

    // Heading, help text and credit make three. The credit is picked out by its bottom-right
    // justification, since its text depends on the contacts.
    auto const labels = children<Label>();
    ASSERT_EQ (labels.size(), 3u);
    auto const credit =
        std::find_if (labels.begin(),
                      labels.end(),
                      [] (Label* label) { return label->getJustificationType() == Justification::bottomRight; });
    ASSERT_NE (credit, labels.end());
    EXPECT_EQ ((*credit)->getBounds(), Rectangle<int> (860, 840, 408, 30));
    EXPECT_EQ ((*credit)->findColour (Label::textColourId), Colour (0xccffffff));
}

InfoComponent::Contacts const allContacts{"https://manual.example/",
                                          "https://blog.example/",
                                          "https://messages.example/",
                                          "help@example.org",
                                          "+49 30 1234567",
                                          "Made by the example crew"};

TEST_F (Help_overlay, the_help_text_is_seven_paragraphs_with_their_lead_ins)
{
    auto const text = InfoComponent::helpText (allContacts);
    StringArray paragraphs;
    paragraphs.addTokens (text, "\n", "");
    // With false, strings of mere spaces are kept; only truly empty ones go.
    paragraphs.removeEmptyStrings (false);
    ASSERT_EQ (paragraphs.size(), 7);
    // Seven paragraphs and six blank lines between them make 13 pieces; a line break at the end
    // would add one more.
    EXPECT_EQ (StringArray::fromTokens (text, "\n", "").size(), 13) << "separated by one blank line each";

    char const* const leadIns[] = {"Look up the user manual: ",
                                   "Read helpful articles in our blog: ",
                                   "Message us via Facebook: ",
                                   "Send us an e-mail: ",
                                   "In case of emergency, which means a deadline is approaching",
                                   "Emergency call: ",
                                   "Please note, that this is not a 24/7 hotline;"};
    for (int index = 0; index < 7; ++index)
        EXPECT_TRUE (paragraphs[index].startsWith (leadIns[index])) << paragraphs[index];
    EXPECT_TRUE (paragraphs[3].endsWith (" "));
    EXPECT_TRUE (paragraphs[6].endsWith ("(don't forget to leave a message). "));
}

TEST (Help_text, a_paragraph_whose_address_is_empty_is_left_out_and_the_phone_takes_its_three_along)
{
    struct Case
    {
        char const* name;
        InfoComponent::Contacts contacts;
        std::vector<char const*> leadIns;
    };
    auto manualOnly = InfoComponent::Contacts{};
    manualOnly.manual = "https://manual.example/";
    auto phoneOnly = InfoComponent::Contacts{};
    phoneOnly.phone = "+49 30 1234567";
    Case const cases[] = {
        {"none", {}, {}},
        {"the manual", manualOnly, {"Look up the user manual: https://manual.example/"}},
        {"the phone",
         phoneOnly,
         {"In case of emergency", "Emergency call: +49 30 1234567", "Please note, that this is not a 24/7 hotline;"}},
        {"all",
         allContacts,
         {"Look up the user manual: https://manual.example/",
          "Read helpful articles in our blog: https://blog.example/",
          "Message us via Facebook: https://messages.example/",
          "Send us an e-mail: help@example.org",
          "In case of emergency",
          "Emergency call: +49 30 1234567",
          "Please note"}},
    };
    for (auto const& c : cases)
    {
        auto const text = InfoComponent::helpText (c.contacts);
        auto const paragraphs = StringArray::fromTokens (text, "\n", "");
        if (c.leadIns.empty())
        {
            // No paragraphs means an empty text, which splits into no pieces, while the formula
            // below would ask for 0 * 2 - 1 = -1.
            EXPECT_EQ (text, "") << c.name;
            continue;
        }
        // Paragraphs sit at even indexes with a blank one between: the phone's three lead-ins need
        // 3 * 2 - 1 = 5 pieces, at 0, 2 and 4.
        ASSERT_EQ (paragraphs.size(), static_cast<int> (c.leadIns.size() * 2 - 1)) << c.name << ": " << text;
        for (std::size_t index = 0; index < c.leadIns.size(); ++index)
            EXPECT_TRUE (paragraphs[static_cast<int> (index * 2)].startsWith (c.leadIns[index])) << c.name;
    }
}

TEST_F (Help_overlay, the_credit_line_shows_when_set)
{
    auto const creditText = [] (InfoComponent& overlay)
    {
        for (auto* child : overlay.getChildren())
            if (auto* label = dynamic_cast<Label*> (child);
                label != nullptr && label->getJustificationType() == Justification::bottomRight)
                return label->getText();
        // A text of its own, so that a missing credit label is not mistaken for one that is there
        // but empty.
        return String ("(no credit label)");
    };
    InfoComponent withCredit (allContacts);
    EXPECT_EQ (creditText (withCredit), "Made by the example crew");
    InfoComponent without ((InfoComponent::Contacts{}));
    EXPECT_EQ (creditText (without), "");
}

TEST_F (Help_overlay, paints_a_translucent_panel_with_the_logo_at_the_bottom_left)
{
    auto const image = overlay.createComponentSnapshot (overlay.getLocalBounds(), false);
    // The snapshot starts out transparent, so the panel keeps its own alpha, 0xe5 or about 90
    // percent. Both points lie outside the logo area.
    EXPECT_TRUE (samePixel (image, 1000, 500, 0xe5424242));
    EXPECT_TRUE (samePixel (image, 5, 895, 0xe5424242));

    auto const logo =
        boundsOfPixels (image, [] (Colour c) { return c.getAlpha() == 0xff && c.getBrightness() > 0.9f; });
    // The help text is white too; the logo is what lies below it.
    auto const lower = boundsOfPixels (image.getClippedImage ({0, 800, 1300, 100}),
                                       [] (Colour c) { return c.getAlpha() == 0xff && c.getBrightness() > 0.9f; });
    EXPECT_FALSE (logo.isEmpty());
    ASSERT_FALSE (lower.isEmpty());
    Rectangle<int> const logoArea (34, 730, 416, 140);
    // The lower strip was cut out at y = 800, so its coordinates are moved down by 800 to compare
    // with the overlay's.
    EXPECT_TRUE (logoArea.contains (lower.translated (0, 800))) << lower.translated (0, 800).toString();
    // Fitted by height and centred: it spans nearly the whole 416-pixel width.
    EXPECT_LT (lower.getX(), 34 + 30);
    EXPECT_GT (lower.getRight(), 450 - 30);
}

TEST_F (Help_overlay, close_hides_it_at_once)
{
    overlay.setVisible (true);
    closeButton().triggerClick();
    // Delivers the posted click; 50 ms leaves no room for a long fade-out.
    pump (50);
    EXPECT_FALSE (overlay.isVisible());
}

// A window on the X display that notes the key presses no child has used.
class Host : public Component
{
public:
    void paint (Graphics& g) override { g.fillAll (Colours::black); }
    bool keyPressed (KeyPress const& key) override
    {
        if (key == KeyPress::escapeKey)
            ++escapesReachingHost;
        // Claims each key as used, so none travels further.
        return true;
    }
    int escapesReachingHost = 0;
};

// Sends a real key event to whichever window has the focus, and gives xdotool up to 5 s to finish.
// A failed ASSERT leaves only this function; the calling test runs on.
void pressEscapeOnTheDisplay()
{
    ChildProcess xdotool;
    ASSERT_TRUE (xdotool.start (StringArray{"xdotool", "key", "Escape"}));
    xdotool.waitForProcessToFinish (5000);
}

TEST_F (Help_overlay, escape_closes_it_while_showing_and_does_nothing_while_hidden)
{
    Host host;
    host.setBounds (0, 0, 1300, 900);
    // Added without being shown, so the first Escape finds the overlay hidden.
    host.addChildComponent (overlay);
    host.setWantsKeyboardFocus (true);
    host.addToDesktop (ComponentPeer::windowAppearsOnTaskbar);
    host.setVisible (true);
    host.toFront (true);
    pump (300);
    host.grabKeyboardFocus();
    pump (200);
    ASSERT_TRUE (host.getPeer() != nullptr);

    // Hidden: the key is not taken by the overlay and reaches the window.
    pressEscapeOnTheDisplay();
    pump (400);
    EXPECT_EQ (host.escapesReachingHost, 1);
    EXPECT_FALSE (overlay.isVisible());

    // Showing: the close button takes it and the overlay goes at once.
    overlay.setVisible (true);
    pump (100);
    host.grabKeyboardFocus();
    pressEscapeOnTheDisplay();
    pump (400);
    EXPECT_FALSE (overlay.isVisible());
    // Still 1: the second Escape was used up before it could reach the host.
    EXPECT_EQ (host.escapesReachingHost, 1);

    host.removeFromDesktop();
}
} // namespace
